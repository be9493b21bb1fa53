// The sink that the run's settings choose: the last of /d and the exports wins, the
// layout without either. Inline, so that the engine's tests and tools choose as the
// program does without linking the driver.
#pragma once

#include "export/run.h"
#include "layout/record_text.h"
#include "record/convert.h"
#include "record/settings.h"

inline const LineSink& run_sink() {
  if (Settings.exportKind != kExportNone) return ExportSink;
  return Settings.dataFormat ? DataFormatSink : LayoutSink;
}
