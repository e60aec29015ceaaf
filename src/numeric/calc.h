// The "cc" calculator: one line at a time, either a plain expression of up
// to 13 numbers evaluated strictly from left to right, or a function word
// followed by its argument(s): elementary functions in degrees, magnitudes,
// quadrature sums, equatorial/Galactic conversion, and cosmological
// distances, sizes, volumes, luminosities and look-back times for the Hubble
// constant and cosmological parameters set in the calculator.
//
// Lines are read straight from the command input (a running macro supplies
// them), 60 characters, and are not written to the history file.  Each visit
// starts with H0 = 50 and q0 = 0 and the previous answer 0; Omega_matter and
// Omega_Lambda (record `cpar`) keep what was set in earlier visits.
#pragma once

namespace xov {

// Runs the calculator until the user leaves it.  true (done) when left with
// a blank line or a line whose leading word runs through column 60; false
// (not done) when left with "off" and a valid expression or by the end of
// input.
bool arithm();

}  // namespace xov
