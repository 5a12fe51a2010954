#pragma once

// Makes screen readers read a progress bar's value as the bar's text (its
// format filled in, e.g. "已完成 1 个，共 3 个"), drawn or not, where Qt's own
// interface gives the bare number, and its number as a percentage; and the
// widget marked with kMainWindowProperty as a frame. Installed once for the
// whole application.
inline constexpr char kMainWindowProperty[] = "vc_main_window";
void read_progress_bars_as_text();
