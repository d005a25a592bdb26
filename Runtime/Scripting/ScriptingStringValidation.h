#pragma once
// Which UTF-8 texts the managed runtime makes strings of. This is the runtime's own decoder rule,
// checked against the runtime in the host's tests, so that code without a runtime can ask it.

// True when the runtime makes a string of the text read up to its first zero byte: every sequence
// has a lead byte of 0x00-0x7F or 0xC2-0xFD and all its bytes before the end, and decodes to a
// value outside the surrogates and at most U+10FFFF. The runtime does not test the trailing bytes'
// high bits, so neither does this. Null counts as valid (the empty text).
bool IsValidScriptingStringText(const char* text);
