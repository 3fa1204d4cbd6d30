#include "system/system_definition.h"

SystemDefinition::SystemDefinition() { clearSystem(*this); }

void clearSystem(SystemDefinition& system) {
    for (int c = 1; c <= maxComponents; ++c) {
        system.components[c] = Component{};
        system.connectionCodes[c] = 0;
        system.generatorPlacements[c] = ' ';
        system.lineDirections[c] = ' ';
    }
    for (int b = 1; b <= maxBuses; ++b) system.buses[b] = Bus{};
}
