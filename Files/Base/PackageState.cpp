/*
 * Defines the two process-wide package records, starting from their declared defaults.
 */
#include "Files/Base/PackageState.h"

GeneralInfoRecord GeneralInfo;
PackageReaderState PackageReader;
