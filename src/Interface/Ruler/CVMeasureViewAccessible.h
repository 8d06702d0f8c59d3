#pragma once

class CVMeasureView;

// The ruler as a screen reader meets it: its buttons, then one slider per
// indent and tab marker, named by kind, valued in the ruler's unit; the one
// the keys move reads focused while the ruler has them.
namespace CVMeasureViewAccessible {
// Installed once, by the first ruler.
void installFactory();
// The ruler reloaded its markers: readers hear the markers whose place or
// kind changed since they last read them.
void markersReloaded(CVMeasureView *ruler);
// The keys came to the ruler or chose another marker: readers hear that marker focused.
void keyMarkerChanged(CVMeasureView *ruler);
// The keys came to the ruler from the text it edits: readers hear which text that is.
void keysCameFromTarget(CVMeasureView *ruler);
} // namespace CVMeasureViewAccessible
