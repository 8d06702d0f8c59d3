#pragma once

class CVColumn;
class CVValue;

// The shared walk of the minimum and maximum: a child value replaces the
// candidate only when it compares strictly as `wanted` (-1 or 1), so on a tie
// the first one met (the later child) stays.
void CVCalculateExtremeSummary(CVValue *value, CVColumn *column, int wanted);
