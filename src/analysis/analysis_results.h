#pragma once
// The results of the latest fault. Filled in by the analysis subsystem.
struct AnalysisResults {
};
