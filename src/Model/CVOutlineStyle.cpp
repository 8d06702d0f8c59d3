/*
 * Passes the context on to VSStyle, adding no state or behaviour.
 */
#include "Model/CVOutlineStyle.h"

CVOutlineStyle::CVOutlineStyle(VSStyleContext *context) : VSStyle(context) {}

CVOutlineStyle::~CVOutlineStyle() = default;
