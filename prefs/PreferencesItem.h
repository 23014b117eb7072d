#pragma once
// The key-value store behind every setting, and its scrambled file shared by
// the application and the engine. Names and values are texts; numbers and
// booleans are kept as their texts. Names match without regard to case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FolderItem.h"
#include "platform/Font.h"

namespace fw {
class Listbox;
class PopupMenu;
class Window;
} // namespace fw

class PreferencesItem {
public:
    // The scrambling shift. With K from 14 to 23 the only byte that scrambles
    // to the record separator 13 is 268 - K (here 251), and bytes 245 to 255
    // never occur in UTF-8: every UTF-8 text survives the file unchanged.
    // (K = 13 would send both 0 and 255 to 13; K < 13 would send 13 - K.)
    static constexpr int kShift = 17;
    // A larger file is no preferences file: it counts as unreadable.
    static constexpr size_t kMaxFileBytes = size_t(16) << 20;

    PreferencesItem() = default;
    virtual ~PreferencesItem() = default;

    // Removes every entry whose name matches.
    virtual void DeletePref(const std::string& name);
    virtual bool GetPrefBoolean(const std::string& name, bool defaultValue);
    virtual double GetPrefDouble(const std::string& name, double defaultValue);
    virtual int32_t GetPrefNumber(const std::string& name, int32_t defaultValue);
    virtual std::string GetPrefString(const std::string& name, const std::string& defaultValue);
    virtual void SetPrefBoolean(const std::string& name, bool value);
    virtual void SetPrefDouble(const std::string& name, double value);
    virtual void SetPrefNumber(const std::string& name, int32_t value);
    virtual void SetPrefString(const std::string& name, const std::string& value);
    // Replaces the file whole with the store's entries; never raises. A
    // read-only store writes nothing.
    virtual void WritePrefFile();
    virtual std::string decode(const std::string& text);
    virtual std::string encode(const std::string& text);
    // Opens fileName in the sub-folder named after the running program's
    // executable, in Application Support, and reads it; never raises.
    virtual void initApplicationSupportPrefFile(const std::string& fileName);

    // The one way to the preferences file, for the application and the
    // engine alike: fileName in the sub-folder subFolderName of the user's
    // Application Support folder. Creates what is missing, reads the file
    // into the store; any failure ends it quietly.
    void openApplicationSupportPrefFile(const std::string& subFolderName, const std::string& fileName);

    // The file's form: each name and value scrambled, each followed by a
    // carriage return. readEntries adds a file's entries to the store (a last
    // name without its value gets the empty one); entryBytes gives the
    // store's entries in that form, those without a name left out.
    void readEntries(const std::string& bytes);
    std::string entryBytes();

    // Control states kept under a name (PreferencesItemControls.cpp). None of
    // them writes the file. A missing window, menu or list box where one is
    // needed raises NilObjectException to the caller.
    virtual void InitPrefFile(const std::string& fileName);
    virtual fw::Color GetPrefColor(const std::string& name, fw::Color defaultValue);
    virtual void SetPrefColor(const std::string& name, fw::Color value);
    // Null stands for no item.
    virtual std::shared_ptr<fw::FolderItem> getPrefFolderItem(const std::string& name,
                                                              const std::shared_ptr<fw::FolderItem>& defaultItem);
    virtual void SetPrefFolderItem(const std::string& name, const std::shared_ptr<fw::FolderItem>& item);
    virtual void GetPrefWindow(const std::string& name, fw::Window* window);
    virtual void SetPrefWindow(const std::string& name, fw::Window* window);
    virtual void GetPrefPopupmenu(const std::string& name, fw::PopupMenu* menu);
    virtual void SetPrefPopupMenu(const std::string& name, fw::PopupMenu* menu);
    virtual void GetPrefListbox(const std::string& name, fw::Listbox* list);
    virtual void SetPrefListbox(const std::string& name, fw::Listbox* list);

    std::shared_ptr<fw::FolderItem> prefFile;
    std::vector<std::string> prefItems;
    std::vector<std::string> prefNames;
    bool invisible = false;
    std::string MacType;
    std::string MacCreator;
    std::shared_ptr<fw::FolderItem> applicationSupportPrefFolder;
    // A snapshot of a file another program owns: changes stay in memory.
    bool readOnly = false;

protected:
    // Index of the first entry whose name matches; -1 when none does.
    int find(const std::string& name) const;

private:
    // Takes the file's codes and reads its entries into the store; prefFile
    // is set. False when the file could not be read.
    bool readPrefFile();
    // Renames the regular file that could not be read to
    // "<name>.unreadable.N", the first N free, and says so on the console.
    // Anything else there stays in place. False, after a console line, when
    // the item stays: the save must then be refused.
    bool keepUnreadableAside();
    // The file existed but could not be read: before the first write of this
    // run it is kept aside instead of being replaced.
    bool keepUnreadable_ = false;
};
