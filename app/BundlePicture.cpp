/*
 * Keeps a map for the whole run and fills a name's slot through a reference, so a successful load
 * is stored.
 */
#include "app/BundlePicture.h"

#include <map>

#include "platform/FolderItem.h"

std::shared_ptr<fw::Picture> BundlePicture(const std::string& name) {
    static std::map<std::string, std::shared_ptr<fw::Picture>> loaded;
    auto& picture = loaded[name];
    if (!picture) picture = fw::Picture::Open(fw::BundleResourceFolderMBS().Child(name + ".png").NativePath());
    return picture;
}
