/*
 * Hands the command line to the shared UI test runner and returns its result.
 */
#include "UiTestSupport.h"

int main(int argc, char** argv) { return dorvane::test::runUiTests(argc, argv); }
