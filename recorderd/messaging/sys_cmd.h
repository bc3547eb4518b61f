// The system-data and image families of system messages: SubHandleSysMsg
// (network and FTP values, 5 to 15 and 32 to 38) and SubHandleImageMsg.
#pragma once

enum SysMsgSysCmd {
    SYS_MSG_GET_MAC = 5,
    SYS_MSG_GET_IP = 6,
    SYS_MSG_GET_GATEWAY = 7,
    SYS_MSG_GET_NETMASK = 8,
    SYS_MSG_GET_FTP_SERVER_IP = 9,
    SYS_MSG_GET_FTP_USERNAME = 10,
    SYS_MSG_GET_FTP_PASSWORD = 11,
    SYS_MSG_GET_FTP_FOLDNAME = 12,
    SYS_MSG_GET_FTP_IMAGEAMOUNT = 13,
    SYS_MSG_GET_FTP_PID = 14,
    SYS_MSG_GET_FTP_PORT = 15,
    SYS_MSG_SET_FTP_FQDN = 32,
    SYS_MSG_SET_FTP_USERNAME = 33,
    SYS_MSG_SET_FTP_PASSWORD = 34,
    SYS_MSG_SET_FTP_FOLDNAME = 35,
    SYS_MSG_SET_FTP_IMAGEAMOUNT = 36,
    SYS_MSG_SET_FTP_PID = 37,
    SYS_MSG_SET_FTP_PORT = 38,
    SYS_MSG_SET_SHARPNESS = 193,
};

// Longest text that 32 to 35 take from the requester's window.
enum { SYS_MSG_TEXT_MAX = 256 };
