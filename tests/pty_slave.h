// A pseudo-terminal whose far end is a scripted slave on a thread of its own.
#pragma once
