// The ranges where a fluid's properties are known to be off by more than
// 1 %: values against reference data, derivatives against the values they
// come from, and the saturation line against itself (runtime/fluids/README.md
// lists them with their sizes). The property functions keep the values there
// and warn, once per node and run, when a state they are asked for lies in
// one.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kalvir::fluids {

// What a range is a range of: the absolute pressure (Pa) or temperature (K)
// of the state, or its temperature against a threshold that depends on its
// pressure, read linearly in the logarithm of the pressure between points.
enum class RangeOf : std::uint8_t { pressure, temperature, temperature_above };

struct ThresholdPoint {
  double pressure;     // Pa
  double temperature;  // K
};

struct UnsoundRange {
  std::int32_t slot;
  std::uint64_t codes;  // bit yy set: the adapters of property code yy
  RangeOf of;
  double low, high;  // [low, high), absolute; temperature_above: unused
  std::span<const ThresholdPoint> threshold;  // temperature_above only
  std::string_view what;
};

// Every range, in the order of their message codes (the first has code 1).
std::span<const UnsoundRange> unsound_ranges();

// While one lives, the saturation line is read at a liquid's own
// temperature: a compressed liquid's enthalpy starts from its saturated
// liquid at the temperature T (model units) of the liquid at model pressure
// P, at the saturation pressure of T. A range of the saturation line by
// pressure that such a call meets, while the liquid's own pressure lies
// outside it, is named by the liquid's temperature (the cause) rather than
// by its pressure. One inside another hands back to it.
class SaturationAtLiquidTemperature {
 public:
  SaturationAtLiquidTemperature(double P, double T) noexcept;
  ~SaturationAtLiquidTemperature();
  SaturationAtLiquidTemperature(const SaturationAtLiquidTemperature&) = delete;
  SaturationAtLiquidTemperature& operator=(const SaturationAtLiquidTemperature&) = delete;

  double pressure() const noexcept { return p_; }
  double temperature() const noexcept { return t_; }

 private:
  double p_, t_;
  const SaturationAtLiquidTemperature* outer_;
};

// After the adapter of code `code` of slot `slot` has answered `value` for P
// and T (model units): the warning (severity 2, routine "XRANGE", the range's
// code) that the state lies in a listed range, once per node and run. The
// temperature adapters (31, 35) are judged by the temperature they return.
// Under a SaturationAtLiquidTemperature, a range of the saturation line by
// pressure that the liquid's own pressure is outside of names the liquid's
// temperature as what went out of range.
void warn_if_unsound(std::int32_t slot, std::int32_t code, double P, double T, double value,
                     std::int32_t node);

}  // namespace kalvir::fluids
