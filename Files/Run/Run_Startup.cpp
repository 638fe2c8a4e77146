#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Extension/Extension_External.h"
#include "Files/Extension/Extension_Chunk.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Function/Function_Video.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Run/Run_DeviceInput.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sound/Video_Player.h"
#include "Files/Run/Run_Dialog.h"
#include "Files/Run/Run_Wallpaper.h"
#include "Files/Run/Run_Startup.h"
#include "Files/Run/Run_AsyncPass.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_Server.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Function_Camera.h"
#include "Files/Function/Function_Debug.h"
#include "Files/Function/Function_File.h"
#include "Files/Run/Run_GameFile.h"
#include "Files/Font/Font_Main.h"
#include "Files/Game/Game_Load.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Graphics/Graphics_Circle.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Graphics/Graphics_ImageBundle.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_DebugInput.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Gesture.h"
#include "Host/Audio/Audio.h"
#include "Host/Pad/Pad.h"
#include "Files/IO/IO_Main.h"
#include "Files/Networking/Networking_Manager.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Run/Run_Splash.h"
#include "Files/ScriptObject/ObjectModelNames.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Time/TimeSource.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Type.h"
#include "Files/ScriptObject/GC_Lists.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Networking/Networking_Http.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_DeferredDeletions.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/Run/Run_Functions.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_Graphics.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_MainWindow.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Run_Window.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Various.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Host/Thread/Thread.h"
#include "Platform/FrameClock.h"
#include "Platform/Hash.h"
#include "Platform/JobManager.h"

namespace {

bool s_WindowMade = false;

void SetRunnerLocales() {
  setlocale(LC_CTYPE, "C.UTF-8");
  setlocale(LC_NUMERIC, "C");
  setlocale(LC_TIME, "");
}

}  // namespace

bool RunnerEarlyInit() {
  try {
    ImageBundle_MakeCurrent();
    Timing_Init();
    InitCrc32Table();
    IO_ClearTouchPointers();
    CreateTempDirectory();
    GR_InitCircleTables();
    SetRunnerLocales();
    DeviceMouseRecords_Reset();
    TimeSourceManager_Create();
    ObjectModelNames_Create();
    BuiltinVariable_Free();
    BuiltinVariable_Init();
    File_SetParameterSource(ParameterCount, ParameterString);
    Run_InitGlobals();
    ChangedInstances.count = 0;
    g_PendingDepthChanges.count = 0;
    HighScore_Clear();
    g_DebugEventVMTrace = &g_VMTrace;
    Camera_InitFunctions();
    PumpWindowMessages();
  } catch (QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
  return true;
}

bool RunnerInit() {
  try {
    return StartUp();
  } catch (QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

bool StartUp() {
  host::MarkMainThread();
  DebugConsole->Output("Create Error Form\n");
  g_pJobManager = new JobManager();
  g_pJobManager->Init();
  TextureLoadManager_Create();
  RunnerLoadGame();

  DebugConsole->Output("Get Resolution\n");
  PackageReader.registrar = InitKRLFunctions;
  PackageReader.extensionReader = Extension_ReadChunk;
  Extension_SetSavePrePend(&GetSavePrePend);
  if (!Code_Load()) {
    ErrorConsole->Output("Failed to load the game\n");
    return false;
  }
  if (!g_Headless) {
    DebugConsole->Output("Create Window\n");
    s_WindowMade = CreateMainWindow();
    DebugConsole->Output("Init Graphics\n");
    if (!s_WindowMade || !Run_InitGraphics()) return false;
  }
  DebugConsole->Output("IO Init\n");
  IO_Init(g_InputFileOption, g_InputRecording, g_InputPlayback);
  DebugConsole->Output("Process Messages\n");
  PumpWindowMessages();
  DebugConsole->Output("Splash!\n");
  ShowSplash();
  DebugConsole->Output("Start Frame\n");
  const FramePresenter& presenter = GetFramePresenter();
  if (presenter.frameBegin != nullptr) {
    ProfilerScope section(PROFILE_ENGINE, PROFILE_START_FRAME);
    presenter.frameBegin();
  }
  DebugConsole->Output("Part Create Textures\n");
  Particle_SetTextureMaker(
      [](const uint8_t* image, uint32_t size) {
        return Graphics::DecodeTextureImage(image, static_cast<int32_t>(size), nullptr, false);
      },
      [](DeviceTexture* texture) { Graphics::FreeTexture(texture); });
  Particle_CreateTextures();
  DebugConsole->Output("Debug Init Remote Interface\n");
  g_DebugMouseToRoom = [](int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) { Window_GetDeviceMousePos(wx, wy, rx, ry, 1); };
  Debug_InitRemoteInterface(g_DebuggerHost, g_DebuggerPort);
  DebugConsole->Output("VM Init\n");
  Debug_ForgetBreakpoints();
  if (LiveWallpaperMode != 0) {
    DebugConsole->Output("Wallpaper Network\n");
    // Made once per process: a reloaded game keeps the link.
    if (g_NetworkManager == nullptr) {
      g_NetworkManager = new NetworkManager();
      g_NetworkManager->Connect();
    }
  }
  DebugConsole->Output("Create Load Form\n");
  DebugConsole->Output("Do The Work\n");
  return DoTheWork();
}

bool DoTheWork() {
  srand(static_cast<unsigned>(time(nullptr)));
  DebugConsole->Output("LoadGameData()\n");
  if (!LoadGameData()) {
    ErrorConsole->Output("Failed to load the game\n");
    return false;
  }
  // The game's variable names exist now: a runtime error becomes a script
  // exception, which a try can catch and which otherwise ends the game.
  Exception_InstallThrower();
  ReleaseConsole->Output("Variable_Global_Init()\n");
  Variable_Global_Init();
  ReleaseConsole->Output("PrepareGame()\n");
  if (!PrepareGame()) return false;
  if (!Game_HasFirstRoom()) {
    ErrorConsole->Output("The game has no room to start: its room order is empty or names no room\n");
    return false;
  }
  ReleaseConsole->Output("Run_Start\n");
  EnterMainLoop();
  Audio_PostSystemStatusEvent();
  return true;
}

void RunMainLoop() {
  if (g_Headless) return;
  MainLoopRunning = true;
  while (g_GameRunning) {
    IO_SnapshotTouchPointers();
    try {
      // While the desktop mouse hook is on, the frame timer paces the frames.
      if (DesktopMouseHookActive()) {
        WaitForFrameTimer();
      } else {
        RunFrame();
      }
    } catch (QVKRLException& e) {
      ReportUnhandledException(&e.value);
    }
    PumpWindowMessages();
    if (g_Headless) break;
  }
  MainLoopRunning = false;
}

void EndGameCleanup() {
  try {
    IO_Shutdown();
    InputRecorder_Reset();
    DeviceInput_ReleasePressedKeys();
    Video_ReleaseDrawState();
    VideoPlayer_Free();
    if (g_Profiler.initialised && g_Profiler.periodicDump) Profiler::Dump();
  } catch (QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

namespace {

// Waits until the array free-list thread has handled all it was given, then
// runs the queued reference decrements (dispose methods run inside the
// collection itself).
void DrainCollectorQueues() {
  if (g_ArrayFreeListThread != nullptr) FreeListThread_WaitIdle();
  GC_ProcessDecRefList();
}

// Every store of the run emptied in a fixed order, each step skipped when
// its store was never made.
void ShutdownSteps() {
  // Gestures first: their queued events hold ds_maps. The next game starts
  // with no touches and its own settings.
  Gesture_Reset();
  // Networking: the debugger's server (its client with it) and discovery socket first.
  Http_Shutdown();
  DestroyDebugServer();
  DebuggerDestroyIPSocket();
  Network_FreeAllSockets();
  // Motion-planning grids, then the rooms. Rooms go before the builtin
  // table: freeing them runs CleanUp events, whose code calls builtins.
  MotionGrid_FreeAll();
  Room_FreeAll();
  SkeletonInstance_FreeRetired();  // while their sprites and skin objects remain
  LayerSystem_Reset();
  LayerPools_Free();
  SequenceInstance_FreeAll();  // their elements went with the rooms
  Particle_Shutdown();  // their layers went with the rooms
  g_FrameCount = 0;
  InstanceIdMap.Init();
  CarriedInstances_Clear();
  DeferredCallback_FreeAll();
  HighScore_SaveIfChanged();
  HighScore_Free();
  // Nothing calls into the external libraries once the rooms are gone.
  External_FreeAll();
  Extension_FreeAll();
  // Builtins (a handler kept from this game must not run in the next one).
  VMState_Reset();
  Function_ResetRegistry();
  // Events and the collision pair set, then the object types.
  Object_FreeEventLists();
  Collision_Shutdown();
  Object_FreeAll();
  VectorSpriteCache_Reset();
  if (g_TempDirectoryMade) DestroyDirectory(g_TempDirectory);
  Script_Free();
  BuiltinVariable_Free();
  File_Shutdown();
  TimeLine_Free();
  TimeSourceManager_Delete();
  ObjectModelNames_Free();
  Path_FreeAll();
  Font_Shutdown();  // fonts read the package image and own textures
  Game_ReleaseData();
  Game_ForgetPackage();
  SkeletonAnimation_Reset();  // the sprites and their atlases are gone
  PackageReader.registrar = nullptr;
  PackageReader.extensionReader = nullptr;
  Profiler_Stop();
  // The audio output closes in the background while the window and its
  // GPU context go; both waits are on threads of the libraries.
  host::audio::CloseOutputsInBackground(true);
  Audio_Quit();
  if (s_WindowMade) {
    Run_FinishGraphics();
    DestroyMainWindow();
  }
  host::audio::FinishClosing();
  host::audio::CloseOutputsInBackground(false);
  host::pad::Quit();
  s_WindowMade = false;
  Dialog_Reset();
  SaveGame_Reset();
  Buffer_FreeAll();
  // The job threads and the requests they left end before the collector's
  // last passes, so no worker holds an object the collector frees.
  if (g_pJobManager != nullptr) {
    g_pJobManager->StopAllWorkers();
    delete g_pJobManager;
    g_pJobManager = nullptr;
  }
  File_ReapAbandonedRequests();
  DrainCollectorQueues();
  StopArrayFreeListThread();
  GlobalObject_Free();
  DataStructures_FreeAll();
  Variable_FreeNameTables();
  Exception_RemoveThrower();
  if (!g_Headless) {
    const bool was = g_GCEnabled;
    g_GCEnabled = true;
    GC_Collect(4);
    GC_ProcessDecRefList();
    g_GCEnabled = was;
  }
  GC_Reset();
}

}  // namespace

void RunnerShutdown() {
  try {
    ShutdownSteps();
  } catch (QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

void Run_FreeGlobals() {
  LoadSave_FreeAllowedPaths();
  FreeRunnerFolders();
  ResetRunFolders();
  GameFile_Reset();
  PurgeFreeLists();
  RunState_Reset();
  LegacyGameValues_Free();
  g_GameRunning = false;
  g_GameEnding = false;
  PendingRoomChange = kRoomChangeNone;
  Audio_Reset();
}
