#pragma once

#include "convert/job/job_outcome.h"

class QWidget;

// The modal box at the end of a batch: the fixed "done" texts, a line with the
// counts of each outcome and, when any file failed or could not be processed,
// the warning icon and those files with their reasons in the details, which
// also list the notes on any file under their own heading. Returns
// once the user has closed it. Asks for attention first when parent's window is
// not the active one, since the user has most likely turned to something else.
void show_completion_box(QWidget* parent, const BatchOutcomes& outcomes);
