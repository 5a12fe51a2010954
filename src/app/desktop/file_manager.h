#pragma once

#include <QStringList>

// Shows files in the desktop's file manager, selected, folder by folder: on
// Linux through org.freedesktop.FileManager1.ShowItems on the session bus
// (Nautilus, Dolphin, Nemo, Caja, Thunar...), or, where nothing answers it,
// by opening each folder; on macOS in the Finder. Returns at once.
void show_in_file_manager(const QStringList& paths);
