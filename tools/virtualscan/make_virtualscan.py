#!/usr/bin/env python3
"""Writes resources/virtualscan.csv, the stored spectrum the virtual instrument answers from.

The spectrum is an analogue scan from 1 to 100 amu, one point every 0.02 amu, of a baked
stainless-steel vacuum system with a small air leak, as a Faraday-cup quadrupole residual gas
analyser would record it: hydrogen from the steel dominates the outgassing, the leak brings
nitrogen, oxygen and argon, and water, carbon monoxide, carbon dioxide and methane are what a
bake leaves behind and what a hot filament makes. Each line is "mass,intensity": the mass with
two decimals, the ion current in amperes, with a decimal point and a comma between the columns
(the virtual instrument reads the file in that form whatever the user's regional settings).

Where the numbers come from (all textbook values; nothing is downloaded):

* Fragmentation patterns: electron-impact ionisation at 70 eV, relative to the base peak = 100,
  as commonly tabulated from the NIST/EPA/NIH mass spectral library (and reproduced in the
  cracking-pattern tables of RGA manuals and vacuum textbooks). Isotope peaks follow the natural
  abundances (13C 1.1 %, 15N 0.37 %, 18O 0.2 %, 36Ar 0.34 %).
* Relative ionisation sensitivities (nitrogen = 1) at 70 eV, as tabulated for ionisation gauges
  and RGAs: H2 0.44, CH4 1.6, H2O 1.0, N2 1.0, CO 1.05, O2 1.0, Ar 1.2, CO2 1.4.
* Partial pressures (mbar, below): an assumption, not a measurement. The leak's nitrogen,
  oxygen and argon keep the ratio of air (78.08 : 20.95 : 0.93 by volume), with oxygen reduced
  by a third because the hot filament and the walls consume it; helium and neon of the leaked
  air are far below the noise floor and left out.
* Instrument: Faraday-cup sensitivity 2e-4 A/mbar for nitrogen; unit resolution as RGA makers
  specify it, a flat-topped peak 1 amu wide at 10 % of its height (0.72 amu at half height),
  with the low-mass tail typical of a quadrupole (abundance sensitivity about 1e-4 one mass
  below a peak); an electrometer noise floor around 2e-14 A. Mass discrimination of the filter
  is ignored.

Run it from anywhere: python3 tools/virtualscan/make_virtualscan.py [output]. The output is the
same on every run (the noise comes from a fixed seed).
"""

import math
import os
import random
import sys

# Partial pressures in mbar.
PARTIAL_PRESSURES = {
    "H2": 2.0e-8,
    "N2": 6.0e-8,
    "O2": 6.0e-8 * 20.95 / 78.08 * (2.0 / 3.0),
    "Ar": 6.0e-8 * 0.93 / 78.08,
    "H2O": 5.0e-9,
    "CO": 4.0e-9,
    "CO2": 1.5e-9,
    "CH4": 8.0e-10,
}

# Sensitivity relative to nitrogen.
RELATIVE_SENSITIVITY = {
    "H2": 0.44,
    "CH4": 1.6,
    "H2O": 1.0,
    "N2": 1.0,
    "CO": 1.05,
    "O2": 1.0,
    "Ar": 1.2,
    "CO2": 1.4,
}

# Fragmentation patterns at 70 eV: mass -> intensity relative to the base peak (100).
PATTERNS = {
    "H2": {2: 100.0, 1: 2.1, 3: 0.03},
    "CH4": {16: 100.0, 15: 85.8, 14: 15.6, 13: 8.0, 12: 2.4, 17: 1.2, 1: 3.0, 2: 0.4},
    "H2O": {18: 100.0, 17: 21.2, 16: 0.9, 19: 0.1, 20: 0.2, 1: 1.0, 2: 0.3},
    "N2": {28: 100.0, 14: 13.8, 29: 0.74},
    "CO": {28: 100.0, 12: 4.7, 16: 1.7, 14: 0.8, 29: 1.2, 30: 0.2},
    "O2": {32: 100.0, 16: 21.8, 33: 0.08, 34: 0.4},
    "Ar": {40: 100.0, 20: 14.6, 36: 0.34, 38: 0.06},
    "CO2": {44: 100.0, 28: 9.8, 16: 9.6, 12: 8.7, 22: 1.9, 45: 1.2, 46: 0.4},
}

NITROGEN_SENSITIVITY = 2.0e-4  # A/mbar
FIRST_MASS = 1.0
LAST_MASS = 100.0
STEP = 0.02
NOISE_FLOOR = 2.0e-14  # A
SEED = 1995

# Peak shape: a flattened Gaussian exp(-ln2 (|d| / HALF_WIDTH)^ORDER) for the body (half height
# at 0.36 amu, a tenth at 0.5 amu), and exponential tails that take over where the body has
# fallen below them, longer on the low-mass side where ions of a heavier mass leak through.
HALF_WIDTH = 0.36
ORDER = 3.65
LOW_TAIL = (1.0e-3, 0.2)  # height where the body ends (fraction of the apex), decay length (amu)
HIGH_TAIL = (3.0e-4, 0.1)
BODY_EDGE = 0.6  # amu from the apex where the tails take over from the body


def peak_shape(offset):
    """The signal at `offset` amu from a peak's apex, relative to the apex."""
    distance = abs(offset)
    body = math.exp(-math.log(2.0) * (distance / HALF_WIDTH) ** ORDER)
    height, length = LOW_TAIL if offset < 0 else HIGH_TAIL
    tail = height * math.exp(-max(distance - BODY_EDGE, 0.0) / length)
    return body + tail


def peak_currents():
    """The apex current of every mass, in amperes, summed over the gases. The sensitivities
    are those of each gas's base peak, as RGA tables quote them."""
    currents = {}
    for gas, pressure in PARTIAL_PRESSURES.items():
        base = pressure * RELATIVE_SENSITIVITY[gas] * NITROGEN_SENSITIVITY
        for mass, relative in PATTERNS[gas].items():
            currents[mass] = currents.get(mass, 0.0) + base * relative / 100.0
    return currents


def spectrum():
    currents = peak_currents()
    noise = random.Random(SEED)
    count = int(round((LAST_MASS - FIRST_MASS) / STEP)) + 1
    points = []
    for i in range(count):
        mass = FIRST_MASS + i * STEP
        signal = 0.0
        for apex, current in currents.items():
            if abs(mass - apex) < 3.0:
                signal += current * peak_shape(mass - apex)
        # The electrometer's noise: never below zero, wider on a large signal (shot noise).
        floor = NOISE_FLOOR * max(0.25, 1.0 + 0.35 * noise.gauss(0.0, 1.0))
        signal *= 1.0 + 0.004 * noise.gauss(0.0, 1.0)
        points.append((mass, signal + floor))
    return points


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "resources", "virtualscan.csv")
    target = sys.argv[1] if len(sys.argv) > 1 else default
    with open(target, "w", newline="") as out:
        for mass, intensity in spectrum():
            out.write("%.2f,%.4E\r\n" % (mass, intensity))


if __name__ == "__main__":
    main()
