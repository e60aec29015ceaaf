/*
 * Hands control to xovmain; main returns 0 if that call returns.
 */
#include "interp/mainprog.h"

int main() { xov::xovmain(); }
