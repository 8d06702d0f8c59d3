#pragma once

namespace platform {

// The document controller's last open failed because the user declined a
// question on the way (Cancel, Don't Open): nothing is wrong with the file.
bool lastOpenWasDeclined();

} // namespace platform
