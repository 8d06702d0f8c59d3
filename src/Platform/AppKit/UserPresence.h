#pragma once

namespace platform {

// Nobody is there to answer (a script is running): a road that would change
// a file on an answer takes the way that changes nothing instead of asking.
bool isUserAbsent();
void setUserAbsent(bool absent);

} // namespace platform
