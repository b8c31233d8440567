// The operator's read and write commands.
#pragma once

void ReadCommand();
void WriteSingleCommand();
void WriteMultiCommand();
