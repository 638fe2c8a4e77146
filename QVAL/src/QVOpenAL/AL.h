#pragma once
// Parameter, state, format and error values of the device layer: the
// published OpenAL 1.1 numbers and the library's own additions.
#include <cstdint>

constexpr uint32_t AL_NONE = 0;

// Errors.
constexpr uint32_t AL_NO_ERROR = 0;
constexpr uint32_t AL_INVALID_NAME = 0xA001;
constexpr uint32_t AL_INVALID_ENUM = 0xA002;
constexpr uint32_t AL_INVALID_VALUE = 0xA003;
constexpr uint32_t AL_INVALID_OPERATION = 0xA004;
constexpr uint32_t AL_OUT_OF_MEMORY = 0xA005;

// Source parameters.
constexpr uint32_t AL_SOURCE_RELATIVE = 0x0202;
constexpr uint32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr uint32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr uint32_t AL_PITCH = 0x1003;
constexpr uint32_t AL_POSITION = 0x1004;
constexpr uint32_t AL_DIRECTION = 0x1005;
constexpr uint32_t AL_VELOCITY = 0x1006;
constexpr uint32_t AL_LOOPING = 0x1007;
constexpr uint32_t AL_BUFFER = 0x1009;
constexpr uint32_t AL_GAIN = 0x100A;
constexpr uint32_t AL_MIN_GAIN = 0x100D;
constexpr uint32_t AL_MAX_GAIN = 0x100E;
constexpr uint32_t AL_ORIENTATION = 0x100F;
constexpr uint32_t AL_SOURCE_STATE = 0x1010;
constexpr uint32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr uint32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr uint32_t AL_LOOP_START_TIME = 0x1018;
constexpr uint32_t AL_LOOP_END_TIME = 0x1019;
constexpr uint32_t AL_PENDING_STATE = 0x101C;
constexpr uint32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr uint32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr uint32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr uint32_t AL_MAX_DISTANCE = 0x1023;
constexpr uint32_t AL_SEC_OFFSET = 0x1024;
constexpr uint32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr uint32_t AL_BYTE_OFFSET = 0x1026;
constexpr uint32_t AL_SOURCE_TYPE = 0x1027;
constexpr uint32_t AL_SOURCE_BUS = 0x102A;
constexpr uint32_t AL_SOURCE_BUFFER_QUEUE = 0x102B;
constexpr uint32_t AL_MASTER_SOURCE = 0x102C;
constexpr uint32_t AL_BUFFER_NOTIFICATIONS = 0x102D;
constexpr uint32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr uint32_t AL_DISTANCE_MODEL = 0xD000;
constexpr uint32_t AL_DIRECT_OUTPUT = 0xE000;

// Source states.
constexpr uint32_t AL_INITIAL = 0x1011;
constexpr uint32_t AL_PLAYING = 0x1012;
constexpr uint32_t AL_PAUSED = 0x1013;
constexpr uint32_t AL_STOPPED = 0x1014;
constexpr uint32_t AL_STARTING = 0x101A;  // waiting for data or for its group
constexpr uint32_t AL_STOPPING = 0x101B;  // fading to silence before it stops

// Source types.
constexpr uint32_t AL_STATIC = 0x1028;
constexpr uint32_t AL_STREAMING = 0x1029;
constexpr uint32_t AL_UNDETERMINED = 0x1030;

// A source's stop as the mixer reports it: the source and the play it ended
// (a source's id is taken again by the next play, its play number never).
struct ALStoppedSource {
  uint32_t id = 0;
  uint32_t play = 0;
};

// Buffer queries.
constexpr uint32_t AL_FREQUENCY = 0x2001;
constexpr uint32_t AL_BITS = 0x2002;
constexpr uint32_t AL_CHANNELS = 0x2003;
constexpr uint32_t AL_SIZE = 0x2004;

// Distance models.
constexpr uint32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr uint32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr uint32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr uint32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr uint32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr uint32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr uint32_t AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr uint32_t AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// Formats.
constexpr uint32_t AL_FORMAT_MONO8 = 0x1100;
constexpr uint32_t AL_FORMAT_MONO16 = 0x1101;
constexpr uint32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr uint32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr uint32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr uint32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr uint32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr uint32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr uint32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr uint32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr uint32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr uint32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr uint32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr uint32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr uint32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr uint32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr uint32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr uint32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;

// Device queries.
constexpr uint32_t ALC_DEVICE_SPECIFIER = 0x1005;
constexpr uint32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr uint32_t ALC_CAPTURE_SAMPLES = 0x312;

// Speaker channel ids.
enum ALChannel : uint32_t {
  FRONT_LEFT = 0,
  FRONT_RIGHT = 1,
  FRONT_CENTER = 2,
  LFE = 3,
  BACK_LEFT = 4,
  BACK_RIGHT = 5,
  BACK_CENTER = 6,
  SIDE_LEFT = 7,
  SIDE_RIGHT = 8,
};
constexpr uint32_t kMaxChannels = 9;

// Channels and bytes per sample of a format; 0 and 0 for anything else.
uint32_t ALFormatChannels(uint32_t format);
uint32_t ALFormatBytes(uint32_t format);
