#pragma once
// Placeholder until the engine's working store lands.
struct EngineData {
};
