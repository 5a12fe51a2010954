/*
 * Raises a one-way stop flag that stopped() reads from any thread.
 */
#include "convert/running_encoders.h"

void RunningEncoders::stop_all() { stopped_.store(true); }
