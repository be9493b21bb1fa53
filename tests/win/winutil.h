// What the Windows tests need beyond tests/testutil.h.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "testutil.h"

inline constexpr UINT kCodePage = 932;

std::wstring widen(std::string_view text, UINT codePage = kCodePage);
// With `lossy`, tells whether a character had no form in the code page.
std::string narrow(std::wstring_view text, UINT codePage = kCodePage, bool* lossy = nullptr);

// run_lumarin_exe with the arguments in UTF-16 as they stand, so that a name may hold
// characters that code page 932 lacks.
RunResult run_lumarin_wide(const std::vector<std::wstring>& args, const RunOptions& options = {});
