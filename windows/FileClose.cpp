/*
 * Looks the item up again on every call and does nothing when the bar lacks it.
 */
#include "windows/FileClose.h"

#include "platform/MenuBar.h"

void EnableFileClose() {
    auto bar = fw::MenuBar::installed();
    if (auto item = bar ? bar->find("FileClose") : nullptr) item->setEnabled(true);
}
