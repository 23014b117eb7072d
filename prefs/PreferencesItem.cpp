#include "prefs/PreferencesItem.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "platform/SystemBackend.h"
#include "platform/Text.h"

int PreferencesItem::find(const std::string& name) const {
    for (size_t i = 0; i < prefNames.size(); ++i)
        if (fw::EqualsCI(prefNames[i], name)) return int(i);
    return -1;
}

std::string PreferencesItem::GetPrefString(const std::string& name, const std::string& defaultValue) {
    const int i = find(name);
    return i < 0 ? defaultValue : prefItems[size_t(i)];
}

void PreferencesItem::SetPrefString(const std::string& name, const std::string& value) {
    const int i = find(name);
    if (i >= 0) {
        prefItems[size_t(i)] = value;
        return;
    }
    prefNames.push_back(name);
    prefItems.push_back(value);
}

void PreferencesItem::DeletePref(const std::string& name) {
    for (size_t i = prefNames.size(); i-- > 0;) {
        if (!fw::EqualsCI(prefNames[i], name)) continue;
        prefNames.erase(prefNames.begin() + std::ptrdiff_t(i));
        prefItems.erase(prefItems.begin() + std::ptrdiff_t(i));
    }
}

bool PreferencesItem::GetPrefBoolean(const std::string& name, bool defaultValue) {
    return fw::EqualsCI(GetPrefString(name, defaultValue ? "true" : "false"), "true");
}

void PreferencesItem::SetPrefBoolean(const std::string& name, bool value) { SetPrefString(name, value ? "true" : "false"); }

int32_t PreferencesItem::GetPrefNumber(const std::string& name, int32_t defaultValue) {
    const int i = find(name);
    if (i < 0) return defaultValue;
    return fw::ValInt32(prefItems[size_t(i)]);
}

void PreferencesItem::SetPrefNumber(const std::string& name, int32_t value) { SetPrefString(name, fw::Str(int64_t(value))); }

double PreferencesItem::GetPrefDouble(const std::string& name, double defaultValue) {
    const int i = find(name);
    return i < 0 ? defaultValue : fw::Val(prefItems[size_t(i)]);
}

// The shortest text that reads back as the same double.
void PreferencesItem::SetPrefDouble(const std::string& name, double value) { SetPrefString(name, fw::Str(value)); }

std::string PreferencesItem::encode(const std::string& text) {
    std::string out(text);
    for (auto& c : out) {
        const int b = uint8_t(c);
        c = char(b + kShift <= 255 ? b + kShift : b + kShift - 255);
    }
    return out;
}

std::string PreferencesItem::decode(const std::string& text) {
    std::string out(text);
    for (auto& c : out) {
        const int e = uint8_t(c);
        c = char(e >= kShift ? e - kShift : e - kShift + 255);
    }
    return out;
}

void PreferencesItem::initApplicationSupportPrefFile(const std::string& fileName) {
    std::string subFolder;
    try {
        subFolder = fw::systemBackend().executableDisplayName();
    } catch (...) {
        return;
    }
    openApplicationSupportPrefFile(subFolder, fileName);
}

void PreferencesItem::openApplicationSupportPrefFile(const std::string& subFolderName, const std::string& fileName) {
    try {
        const fw::FolderItem folder = fw::SpecialFolder::ApplicationSupport().Child(subFolderName);
        try {
            // The configuration folder itself may be missing on a fresh system.
            folder.CreateAsFolderWithParents();
        } catch (...) {
            // Tested just below: only a folder there will do.
        }
        if (!folder.Exists() || !folder.Directory()) return;
        applicationSupportPrefFolder = std::make_shared<fw::FolderItem>(folder);
        prefFile = std::make_shared<fw::FolderItem>(folder.Child(fileName));
        if (!prefFile->Exists()) {
            prefFile->CreateEmptyFile();
            prefFile->setMacType("pref");
        }
        readPrefFile();
    } catch (...) {
        // The store stays as read so far and answers defaults for the rest.
    }
}

bool PreferencesItem::readPrefFile() {
    MacType = prefFile->MacType();
    MacCreator = prefFile->MacCreator();
    invisible = !prefFile->Visible();
    std::string bytes;
    try {
        // Only a regular file: a FIFO would block the start for ever, a link
        // to a device would read until memory runs out.
        bytes = prefFile->ReadRegularFile(kMaxFileBytes);
    } catch (...) {
        keepUnreadable_ = true;
        return false;
    }
    readEntries(bytes);
    return true;
}

void PreferencesItem::readEntries(const std::string& bytes) {
    const auto fields = fw::Split(bytes, "\r");
    for (size_t i = 0; i < fields.size(); i += 2) {
        prefNames.push_back(decode(fields[i]));
        prefItems.push_back(i + 1 < fields.size() ? decode(fields[i + 1]) : std::string());
    }
}

std::string PreferencesItem::entryBytes() {
    std::string bytes;
    for (size_t i = 0; i < prefNames.size(); ++i) {
        if (prefNames[i].empty()) continue;
        bytes += encode(prefNames[i]);
        bytes += '\r';
        bytes += encode(prefItems[i]);
        bytes += '\r';
    }
    return bytes;
}

bool PreferencesItem::keepUnreadableAside() {
    try {
        if (!prefFile->Exists()) {
            keepUnreadable_ = false;
            return true;
        }
        // A folder, a FIFO, a device or a dead link is nobody's lost settings
        // file: moved aside, a folder would take its contents along (on Linux
        // the program's own settings folder can stand at this path).
        if (!prefFile->RegularFile()) {
            fw::consoleLine("Preferences not saved: " + prefFile->NativePath() +
                            " is not a regular file; it is left in place");
            return false;
        }
        const fw::FolderItem kept = prefFile->MoveAsideUnreadable();
        keepUnreadable_ = false;
        fw::consoleLine("Preferences file " + prefFile->NativePath() + " could not be read; kept as " +
                        kept.NativePath());
        return true;
    } catch (const std::exception& e) {
        try {
            fw::consoleLine("Preferences not saved: " + prefFile->NativePath() +
                            " could not be read and could not be kept aside: " + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return false;
}

void PreferencesItem::WritePrefFile() {
    if (!prefFile || readOnly) return;
    // Writing now would destroy the file that could not be read.
    if (keepUnreadable_ && !keepUnreadableAside()) return;
    try {
        prefFile->ReplaceContents(entryBytes(), 0600);
        prefFile->setMacCreator(MacCreator);
        prefFile->setMacType(MacType);
        prefFile->setVisible(!invisible);
    } catch (...) {
        // The store keeps every entry; the next save writes them all again.
    }
}
