#pragma once

class CVMeasureView;

// The ruler as a screen reader meets it: its buttons, then one slider per
// indent and tab marker, named by kind, valued in the ruler's unit.
namespace CVMeasureViewAccessible {
// Installed once, by the first ruler.
void installFactory();
// The ruler reloaded its markers: readers hear the markers whose place or
// kind changed since they last read them.
void markersReloaded(CVMeasureView *ruler);
} // namespace CVMeasureViewAccessible
