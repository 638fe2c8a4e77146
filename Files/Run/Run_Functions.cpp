#include "Files/Run/Run_Functions.h"

#include "Files/Code/Code_Exception.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Function/Function_Time.h"
#include "Files/Function/Function_Time_Calendar.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Object/Object_Event.h"
#include "Files/ScriptObject/KRL_Builtins.h"

void InitKRLFunctions() {
  KRL_RegisterLanguageBuiltins();
  Function_Variable_RegisterFunctions();
  Math_InitFunctions();
  File_InitFunctions();
  Resource_InitFunctions();
  TimeCalendar_InitFunctions();
  TimeSource_InitFunctions();
  Exception_RegisterFunctions();
  Event_RegisterFunctions();
}
