#pragma once

// Moved below the editing layer so that attachment cells can make hovers.
#include "Extensions/Views/CVHover.h"
