#pragma once

// Between the style and its text attributes (VSStyleDisplay.cpp): a change
// that can reach no other style lets go only of what was kept for the style
// itself, so that the many short-lived styles of a read do not empty the memo.
class VSStyle;

void VSForgetTextAttributesOfStyle(const VSStyle *style);
