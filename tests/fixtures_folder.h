// The folder of the tests' fixtures (tests/fixtures of the source tree), which QUOREL_FIXTURES
// names in every test. Its text is known only when the tests run: where the compiler could see a
// literal of the checkout's length meet the standard library's string code, g++ 12 may warn of
// bounds inside that code, depending on the length.
#pragma once

const char *quorel_fixtures_folder();
