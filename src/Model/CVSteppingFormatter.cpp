/*
 * Gives the mix-in's virtual destructor its one definition outside the header.
 */
#include "Model/CVSteppingFormatter.h"

CVSteppingFormatter::~CVSteppingFormatter() = default;
