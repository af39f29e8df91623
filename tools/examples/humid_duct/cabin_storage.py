#!/usr/bin/env python3
"""What a humid-air node's storage holds that no link brings: a closed cabin
of 0.5 m^3 at 1 bar, 30 C and 60 % relative humidity (the duct's inlet air),
cooled to 18.3 C, where its air is saturated. Ideal gases (dry air 287.05
J/(kg K), vapour 287.05/0.6221), water's saturation pressure from the
IAPWS-IF97 saturation equation. Prints the dry air and vapour the cabin
holds at both ends, the air that must come in to fill it as it cools (and
the vapour that air brings, at the start's humidity ratio), and the water
the cabin condenses."""

import math

V, P = 0.5, 1.0e5                  # m^3, Pa absolute
T0, T1 = 30.0, 18.3                # C
PHI0 = 0.60
RA = 287.05
RV = RA / 0.6221

N = [0.11670521452767e4, -0.72421316703206e6, -0.17073846940092e2, 0.12020824702470e5, -0.32325550322333e7,
     0.14915108613530e2, -0.48232657361591e4, 0.40511340542057e6, -0.23855557567849, 0.65017534844798e3]


def psat(t_celsius):
    """IAPWS-IF97 saturation pressure of water, Pa."""
    t = t_celsius + 273.15
    th = t + N[8] / (t - N[9])
    a = th * th + N[0] * th + N[1]
    b = N[2] * th * th + N[3] * th + N[4]
    c = N[5] * th * th + N[6] * th + N[7]
    return (2.0 * c / (-b + math.sqrt(b * b - 4.0 * a * c))) ** 4 * 1.0e6


def holds(t_celsius, pv):
    """Dry air and vapour (kg) in the cabin at temperature t and vapour pressure pv."""
    t = t_celsius + 273.15
    return (P - pv) * V / (RA * t), pv * V / (RV * t)


pv0 = PHI0 * psat(T0)
pv1 = psat(T1)
air0, vap0 = holds(T0, pv0)
air1, vap1 = holds(T1, pv1)
x0 = 0.6221 * pv0 / (P - pv0)
air_in = air1 - air0                  # dry air that fills the cooled cabin
vap_in = air_in * x0                  # and the vapour it brings
condensed = vap0 + vap_in - vap1
print(f"start: pv {pv0:.1f} Pa, x {x0:.5f}, dry air {air0 * 1e3:.1f} g, vapour {vap0 * 1e3:.2f} g")
print(f"end:   pv {pv1:.1f} Pa (saturated), dry air {air1 * 1e3:.1f} g, vapour {vap1 * 1e3:.2f} g")
print(f"air in: {air_in * 1e3:.1f} g of dry air with {vap_in * 1e3:.2f} g of vapour")
print(f"condensed: {condensed * 1e3:.2f} g; the incoming vapour is {100 * vap_in / condensed:.0f} % of it")
