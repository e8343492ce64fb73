// How a command or a long operation ended. The values are those the program has always
// given them, so a result still compares with, converts to and is stored as an int.
#pragma once

enum Result : int {
    kFailed = 0,      // it did not do its work (with its message shown)
    kDone = 1,        // it did its work
    kFileFailed = 2,  // the file it writes could not be written
    kStopped = 3,     // the user stopped it (Cancel, quitting, a signal)
};

// The result of a step that went on: kDone for true, kFailed for false.
constexpr Result DoneIf(bool done) { return done ? kDone : kFailed; }
