#include "app/desktop/dock_badge.h"

#import <AppKit/AppKit.h>

void set_dock_badge(const QString& text) {
    NSApp.dockTile.badgeLabel = text.isEmpty() ? nil : text.toNSString();
}
