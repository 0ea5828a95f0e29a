#pragma once

// The program's start-up, once the application object is made: the
// translations for the user's language, the application's set-up, the main
// window and then the data module. main then runs the event loop; whatever
// else starts the program as main does (a benchmark, a test driver) calls
// this too.
void StartProgram();
