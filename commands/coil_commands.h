// The coil writes of the tab "Coils": one coil with function 05, a list of
// coils with function 15.
#pragma once

void WriteSingleCoilCommand();
void WriteMultiCoilCommand();
