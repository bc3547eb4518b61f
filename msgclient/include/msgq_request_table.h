// The request functions of the client library, as tables. Each table row
// makes one exported function (declared in msgq.h, defined in the library),
// so the functions and the command each one sends come from here only.
#ifndef MSGQ_REQUEST_TABLE_H
#define MSGQ_REQUEST_TABLE_H

// Commands 0 to 631, one row per command: ROW(command, form).
//   G0   fixed get: sends length 0; 0 and the reply copied from the window
//        when the reply's length equals the caller's, else -1   SysMsgGet_<cmd>
//   V    variable get: copies min(caller's, reply's length) from the window
//        and returns that count                                SysMsgGet_<cmd>
//   V0   as V, returning 0 unless recorderd refused             SysMsgGet_<cmd>
//   W    window set: the reply's length                         SysMsgSet_<cmd>
//   SC   window set without a function of its own: SysMsgSetCmd(data, length, cmd)
//   WN   window set confirmed: 0 when the reply's length equals the caller's
//   WR   window set with read-back from the window              SysMsgSet_<cmd>(buf, length)
//   WORD the caller's value travels in the length word          SysMsgSet_<cmd>(const int *)
//   QUIT SysMsgQuit: stops recorderd; no reply is awaited
//   NONE no request
#define MSGQ_GENERIC_REQUESTS(ROW) \
    /*   0 */ ROW(  0, G0  ) ROW(  1, G0  ) ROW(  2, W   ) ROW(  3, V   ) ROW(  4, V   ) ROW(  5, G0  ) ROW(  6, G0  ) ROW(  7, G0  ) \
    /*   8 */ ROW(  8, G0  ) ROW(  9, V0  ) ROW( 10, V   ) ROW( 11, V   ) ROW( 12, V   ) ROW( 13, G0  ) ROW( 14, G0  ) ROW( 15, G0  ) \
    /*  16 */ ROW( 16, V0  ) ROW( 17, G0  ) ROW( 18, G0  ) ROW( 19, V   ) ROW( 20, V   ) ROW( 21, V   ) ROW( 22, V   ) ROW( 23, V   ) \
    /*  24 */ ROW( 24, V   ) ROW( 25, V   ) ROW( 26, G0  ) ROW( 27, G0  ) ROW( 28, G0  ) ROW( 29, W   ) ROW( 30, W   ) ROW( 31, W   ) \
    /*  32 */ ROW( 32, W   ) ROW( 33, W   ) ROW( 34, W   ) ROW( 35, W   ) ROW( 36, W   ) ROW( 37, W   ) ROW( 38, W   ) ROW( 39, W   ) \
    /*  40 */ ROW( 40, W   ) ROW( 41, W   ) ROW( 42, W   ) ROW( 43, W   ) ROW( 44, W   ) ROW( 45, W   ) ROW( 46, W   ) ROW( 47, W   ) \
    /*  48 */ ROW( 48, W   ) ROW( 49, W   ) ROW( 50, W   ) ROW( 51, G0  ) ROW( 52, W   ) ROW( 53, W   ) ROW( 54, W   ) ROW( 55, W   ) \
    /*  56 */ ROW( 56, W   ) ROW( 57, W   ) ROW( 58, W   ) ROW( 59, W   ) ROW( 60, W   ) ROW( 61, W   ) ROW( 62, W   ) ROW( 63, W   ) \
    /*  64 */ ROW( 64, W   ) ROW( 65, W   ) ROW( 66, W   ) ROW( 67, W   ) ROW( 68, W   ) ROW( 69, W   ) ROW( 70, W   ) ROW( 71, W   ) \
    /*  72 */ ROW( 72, W   ) ROW( 73, W   ) ROW( 74, W   ) ROW( 75, W   ) ROW( 76, W   ) ROW( 77, W   ) ROW( 78, W   ) ROW( 79, W   ) \
    /*  80 */ ROW( 80, W   ) ROW( 81, W   ) ROW( 82, W   ) ROW( 83, W   ) ROW( 84, W   ) ROW( 85, W   ) ROW( 86, W   ) ROW( 87, W   ) \
    /*  88 */ ROW( 88, W   ) ROW( 89, W   ) ROW( 90, W   ) ROW( 91, W   ) ROW( 92, W   ) ROW( 93, W   ) ROW( 94, W   ) ROW( 95, W   ) \
    /*  96 */ ROW( 96, W   ) ROW( 97, W   ) ROW( 98, W   ) ROW( 99, W   ) ROW(100, W   ) ROW(101, W   ) ROW(102, W   ) ROW(103, W   ) \
    /* 104 */ ROW(104, W   ) ROW(105, W   ) ROW(106, W   ) ROW(107, SC  ) ROW(108, SC  ) ROW(109, SC  ) ROW(110, W   ) ROW(111, W   ) \
    /* 112 */ ROW(112, W   ) ROW(113, W   ) ROW(114, W   ) ROW(115, W   ) ROW(116, W   ) ROW(117, W   ) ROW(118, W   ) ROW(119, W   ) \
    /* 120 */ ROW(120, W   ) ROW(121, W   ) ROW(122, W   ) ROW(123, W   ) ROW(124, W   ) ROW(125, W   ) ROW(126, W   ) ROW(127, W   ) \
    /* 128 */ ROW(128, W   ) ROW(129, W   ) ROW(130, W   ) ROW(131, W   ) ROW(132, W   ) ROW(133, W   ) ROW(134, W   ) ROW(135, W   ) \
    /* 136 */ ROW(136, W   ) ROW(137, W   ) ROW(138, W   ) ROW(139, W   ) ROW(140, W   ) ROW(141, W   ) ROW(142, W   ) ROW(143, W   ) \
    /* 144 */ ROW(144, W   ) ROW(145, W   ) ROW(146, W   ) ROW(147, W   ) ROW(148, W   ) ROW(149, W   ) ROW(150, W   ) ROW(151, W   ) \
    /* 152 */ ROW(152, W   ) ROW(153, W   ) ROW(154, W   ) ROW(155, W   ) ROW(156, W   ) ROW(157, W   ) ROW(158, W   ) ROW(159, W   ) \
    /* 160 */ ROW(160, W   ) ROW(161, W   ) ROW(162, W   ) ROW(163, W   ) ROW(164, W   ) ROW(165, W   ) ROW(166, W   ) ROW(167, W   ) \
    /* 168 */ ROW(168, W   ) ROW(169, W   ) ROW(170, W   ) ROW(171, W   ) ROW(172, W   ) ROW(173, W   ) ROW(174, W   ) ROW(175, W   ) \
    /* 176 */ ROW(176, W   ) ROW(177, W   ) ROW(178, W   ) ROW(179, W   ) ROW(180, W   ) ROW(181, W   ) ROW(182, W   ) ROW(183, W   ) \
    /* 184 */ ROW(184, W   ) ROW(185, W   ) ROW(186, W   ) ROW(187, W   ) ROW(188, W   ) ROW(189, W   ) ROW(190, W   ) ROW(191, W   ) \
    /* 192 */ ROW(192, W   ) ROW(193, W   ) ROW(194, W   ) ROW(195, W   ) ROW(196, W   ) ROW(197, W   ) ROW(198, W   ) ROW(199, SC  ) \
    /* 200 */ ROW(200, W   ) ROW(201, W   ) ROW(202, W   ) ROW(203, W   ) ROW(204, W   ) ROW(205, W   ) ROW(206, SC  ) ROW(207, SC  ) \
    /* 208 */ ROW(208, SC  ) ROW(209, SC  ) ROW(210, SC  ) ROW(211, SC  ) ROW(212, SC  ) ROW(213, W   ) ROW(214, W   ) ROW(215, SC  ) \
    /* 216 */ ROW(216, W   ) ROW(217, SC  ) ROW(218, SC  ) ROW(219, SC  ) ROW(220, SC  ) ROW(221, SC  ) ROW(222, W   ) ROW(223, W   ) \
    /* 224 */ ROW(224, W   ) ROW(225, W   ) ROW(226, SC  ) ROW(227, SC  ) ROW(228, SC  ) ROW(229, SC  ) ROW(230, W   ) ROW(231, W   ) \
    /* 232 */ ROW(232, SC  ) ROW(233, W   ) ROW(234, W   ) ROW(235, SC  ) ROW(236, SC  ) ROW(237, SC  ) ROW(238, SC  ) ROW(239, SC  ) \
    /* 240 */ ROW(240, SC  ) ROW(241, SC  ) ROW(242, SC  ) ROW(243, SC  ) ROW(244, SC  ) ROW(245, SC  ) ROW(246, SC  ) ROW(247, W   ) \
    /* 248 */ ROW(248, WN  ) ROW(249, WR  ) ROW(250, W   ) ROW(251, W   ) ROW(252, W   ) ROW(253, W   ) ROW(254, QUIT) ROW(255, W   ) \
    /* 256 */ ROW(256, W   ) ROW(257, W   ) ROW(258, W   ) ROW(259, V   ) ROW(260, WORD) ROW(261, W   ) ROW(262, W   ) ROW(263, NONE) \
    /* 264 */ ROW(264, W   ) ROW(265, W   ) ROW(266, W   ) ROW(267, W   ) ROW(268, W   ) ROW(269, W   ) ROW(270, W   ) ROW(271, W   ) \
    /* 272 */ ROW(272, W   ) ROW(273, W   ) ROW(274, W   ) ROW(275, W   ) ROW(276, W   ) ROW(277, W   ) ROW(278, W   ) ROW(279, W   ) \
    /* 280 */ ROW(280, W   ) ROW(281, W   ) ROW(282, W   ) ROW(283, W   ) ROW(284, W   ) ROW(285, W   ) ROW(286, W   ) ROW(287, W   ) \
    /* 288 */ ROW(288, W   ) ROW(289, W   ) ROW(290, W   ) ROW(291, W   ) ROW(292, W   ) ROW(293, W   ) ROW(294, W   ) ROW(295, W   ) \
    /* 296 */ ROW(296, W   ) ROW(297, W   ) ROW(298, W   ) ROW(299, W   ) ROW(300, W   ) ROW(301, W   ) ROW(302, W   ) ROW(303, W   ) \
    /* 304 */ ROW(304, W   ) ROW(305, W   ) ROW(306, W   ) ROW(307, W   ) ROW(308, W   ) ROW(309, W   ) ROW(310, W   ) ROW(311, W   ) \
    /* 312 */ ROW(312, W   ) ROW(313, W   ) ROW(314, W   ) ROW(315, W   ) ROW(316, W   ) ROW(317, W   ) ROW(318, W   ) ROW(319, W   ) \
    /* 320 */ ROW(320, W   ) ROW(321, W   ) ROW(322, W   ) ROW(323, W   ) ROW(324, W   ) ROW(325, W   ) ROW(326, W   ) ROW(327, W   ) \
    /* 328 */ ROW(328, W   ) ROW(329, W   ) ROW(330, W   ) ROW(331, W   ) ROW(332, W   ) ROW(333, W   ) ROW(334, W   ) ROW(335, W   ) \
    /* 336 */ ROW(336, W   ) ROW(337, W   ) ROW(338, W   ) ROW(339, W   ) ROW(340, W   ) ROW(341, W   ) ROW(342, W   ) ROW(343, W   ) \
    /* 344 */ ROW(344, W   ) ROW(345, W   ) ROW(346, W   ) ROW(347, W   ) ROW(348, W   ) ROW(349, W   ) ROW(350, W   ) ROW(351, W   ) \
    /* 352 */ ROW(352, W   ) ROW(353, W   ) ROW(354, W   ) ROW(355, W   ) ROW(356, W   ) ROW(357, W   ) ROW(358, W   ) ROW(359, W   ) \
    /* 360 */ ROW(360, W   ) ROW(361, W   ) ROW(362, W   ) ROW(363, W   ) ROW(364, W   ) ROW(365, W   ) ROW(366, W   ) ROW(367, W   ) \
    /* 368 */ ROW(368, W   ) ROW(369, W   ) ROW(370, W   ) ROW(371, W   ) ROW(372, W   ) ROW(373, W   ) ROW(374, W   ) ROW(375, W   ) \
    /* 376 */ ROW(376, W   ) ROW(377, W   ) ROW(378, W   ) ROW(379, W   ) ROW(380, W   ) ROW(381, W   ) ROW(382, W   ) ROW(383, W   ) \
    /* 384 */ ROW(384, W   ) ROW(385, W   ) ROW(386, W   ) ROW(387, W   ) ROW(388, W   ) ROW(389, W   ) ROW(390, W   ) ROW(391, W   ) \
    /* 392 */ ROW(392, W   ) ROW(393, W   ) ROW(394, W   ) ROW(395, W   ) ROW(396, W   ) ROW(397, W   ) ROW(398, W   ) ROW(399, W   ) \
    /* 400 */ ROW(400, W   ) ROW(401, W   ) ROW(402, W   ) ROW(403, W   ) ROW(404, W   ) ROW(405, W   ) ROW(406, W   ) ROW(407, W   ) \
    /* 408 */ ROW(408, W   ) ROW(409, W   ) ROW(410, W   ) ROW(411, W   ) ROW(412, W   ) ROW(413, W   ) ROW(414, W   ) ROW(415, W   ) \
    /* 416 */ ROW(416, W   ) ROW(417, W   ) ROW(418, W   ) ROW(419, W   ) ROW(420, W   ) ROW(421, W   ) ROW(422, W   ) ROW(423, W   ) \
    /* 424 */ ROW(424, W   ) ROW(425, W   ) ROW(426, W   ) ROW(427, W   ) ROW(428, W   ) ROW(429, W   ) ROW(430, W   ) ROW(431, W   ) \
    /* 432 */ ROW(432, W   ) ROW(433, W   ) ROW(434, W   ) ROW(435, W   ) ROW(436, W   ) ROW(437, W   ) ROW(438, W   ) ROW(439, W   ) \
    /* 440 */ ROW(440, W   ) ROW(441, W   ) ROW(442, W   ) ROW(443, W   ) ROW(444, W   ) ROW(445, W   ) ROW(446, W   ) ROW(447, W   ) \
    /* 448 */ ROW(448, W   ) ROW(449, W   ) ROW(450, W   ) ROW(451, W   ) ROW(452, W   ) ROW(453, W   ) ROW(454, W   ) ROW(455, W   ) \
    /* 456 */ ROW(456, W   ) ROW(457, W   ) ROW(458, W   ) ROW(459, W   ) ROW(460, W   ) ROW(461, W   ) ROW(462, W   ) ROW(463, W   ) \
    /* 464 */ ROW(464, W   ) ROW(465, W   ) ROW(466, W   ) ROW(467, W   ) ROW(468, W   ) ROW(469, W   ) ROW(470, W   ) ROW(471, W   ) \
    /* 472 */ ROW(472, W   ) ROW(473, W   ) ROW(474, W   ) ROW(475, W   ) ROW(476, W   ) ROW(477, W   ) ROW(478, W   ) ROW(479, W   ) \
    /* 480 */ ROW(480, W   ) ROW(481, W   ) ROW(482, W   ) ROW(483, W   ) ROW(484, W   ) ROW(485, W   ) ROW(486, W   ) ROW(487, W   ) \
    /* 488 */ ROW(488, W   ) ROW(489, W   ) ROW(490, W   ) ROW(491, W   ) ROW(492, W   ) ROW(493, W   ) ROW(494, W   ) ROW(495, W   ) \
    /* 496 */ ROW(496, W   ) ROW(497, W   ) ROW(498, W   ) ROW(499, W   ) ROW(500, W   ) ROW(501, W   ) ROW(502, W   ) ROW(503, W   ) \
    /* 504 */ ROW(504, W   ) ROW(505, W   ) ROW(506, W   ) ROW(507, W   ) ROW(508, W   ) ROW(509, W   ) ROW(510, W   ) ROW(511, W   ) \
    /* 512 */ ROW(512, W   ) ROW(513, W   ) ROW(514, W   ) ROW(515, W   ) ROW(516, W   ) ROW(517, W   ) ROW(518, W   ) ROW(519, W   ) \
    /* 520 */ ROW(520, W   ) ROW(521, W   ) ROW(522, W   ) ROW(523, W   ) ROW(524, W   ) ROW(525, W   ) ROW(526, W   ) ROW(527, W   ) \
    /* 528 */ ROW(528, W   ) ROW(529, W   ) ROW(530, W   ) ROW(531, W   ) ROW(532, W   ) ROW(533, W   ) ROW(534, W   ) ROW(535, W   ) \
    /* 536 */ ROW(536, W   ) ROW(537, W   ) ROW(538, W   ) ROW(539, W   ) ROW(540, W   ) ROW(541, W   ) ROW(542, W   ) ROW(543, W   ) \
    /* 544 */ ROW(544, W   ) ROW(545, W   ) ROW(546, W   ) ROW(547, W   ) ROW(548, W   ) ROW(549, W   ) ROW(550, W   ) ROW(551, W   ) \
    /* 552 */ ROW(552, W   ) ROW(553, W   ) ROW(554, W   ) ROW(555, W   ) ROW(556, W   ) ROW(557, W   ) ROW(558, W   ) ROW(559, W   ) \
    /* 560 */ ROW(560, W   ) ROW(561, W   ) ROW(562, W   ) ROW(563, W   ) ROW(564, W   ) ROW(565, W   ) ROW(566, W   ) ROW(567, W   ) \
    /* 568 */ ROW(568, W   ) ROW(569, W   ) ROW(570, W   ) ROW(571, W   ) ROW(572, W   ) ROW(573, W   ) ROW(574, W   ) ROW(575, W   ) \
    /* 576 */ ROW(576, W   ) ROW(577, W   ) ROW(578, W   ) ROW(579, W   ) ROW(580, W   ) ROW(581, W   ) ROW(582, W   ) ROW(583, W   ) \
    /* 584 */ ROW(584, W   ) ROW(585, W   ) ROW(586, W   ) ROW(587, W   ) ROW(588, W   ) ROW(589, W   ) ROW(590, W   ) ROW(591, W   ) \
    /* 592 */ ROW(592, W   ) ROW(593, W   ) ROW(594, W   ) ROW(595, W   ) ROW(596, W   ) ROW(597, W   ) ROW(598, W   ) ROW(599, W   ) \
    /* 600 */ ROW(600, W   ) ROW(601, W   ) ROW(602, W   ) ROW(603, W   ) ROW(604, W   ) ROW(605, W   ) ROW(606, W   ) ROW(607, W   ) \
    /* 608 */ ROW(608, W   ) ROW(609, W   ) ROW(610, W   ) ROW(611, W   ) ROW(612, W   ) ROW(613, W   ) ROW(614, W   ) ROW(615, W   ) \
    /* 616 */ ROW(616, W   ) ROW(617, W   ) ROW(618, W   ) ROW(619, W   ) ROW(620, W   ) ROW(621, W   ) ROW(622, W   ) ROW(623, W   ) \
    /* 624 */ ROW(624, W   ) ROW(625, W   ) ROW(626, W   ) ROW(627, W   ) ROW(628, W   ) ROW(629, W   ) ROW(630, W   ) ROW(631, W   )

// Commands 632 to 749: ROW(function, command, form, log, kind).
// Forms (what goes out / what comes back / the result):
//   W  caller's bytes into the window / nothing / the reply's length
//   I  caller's bytes inline / nothing / the reply's length
//   I0 as I / nothing / 0 unless recorderd refused
//   G  length only / the window at the reply's offset / 0 or -1
//   GW as G, also sending the caller's window offset
//   G0 nothing, length 0 / as G / as G
//   GI length only / the inline data / 0 or -1
//   X  caller's bytes inline, no window offset / as GI / as GI
//   IR caller's bytes inline / as G / as G
//   IN caller's bytes inline / nothing / 0 when the reply's length equals the caller's
//   WR caller's bytes into the window / as G / as G
// Log lines on standard output: STD start and end; START start only; REG and
// REG_START the start line without its trailing blank (with or without the
// end line); BANG start line with " !!"; OPEN also prints the clip path;
// NONE nothing.
// Kind ONE: the function serves this command only, as name(data, length).
// Kind MULTI: one function serves several commands and takes the field id
// first, as name(field_id, data, length); see MSGQ_MULTI_REQUESTS.
#define MSGQ_NAMED_REQUESTS(ROW) \
    ROW(RegClient,                   632, W,  REG,       ONE) \
    ROW(SetViewFront,                634, W,  STD,       ONE) \
    ROW(SetViewRear,                 635, W,  STD,       ONE) \
    ROW(SetViewMosaic,               636, W,  STD,       ONE) \
    ROW(SetViewPip,                  637, W,  STD,       ONE) \
    ROW(RunSdFormat,                 638, W,  STD,       ONE) \
    ROW(PlayVideo,                   639, I,  STD,       ONE) \
    ROW(ControlVideo,                640, I,  STD,       ONE) \
    ROW(SetLCDEnable,                641, I,  STD,       ONE) \
    ROW(SetVideoOption,              642, I,  STD,       MULTI) \
    ROW(GetVideoOption,              643, X,  STD,       MULTI) \
    ROW(SetVideoOption,              644, I,  STD,       MULTI) \
    ROW(GetVideoOption,              645, X,  STD,       MULTI) \
    ROW(SetVideoOption,              646, I,  STD,       MULTI) \
    ROW(GetVideoOption,              647, X,  STD,       MULTI) \
    ROW(SetVideoOption,              648, I,  STD,       MULTI) \
    ROW(GetVideoOption,              649, X,  STD,       MULTI) \
    ROW(SetVideoOption,              650, I,  STD,       MULTI) \
    ROW(GetVideoOption,              651, X,  STD,       MULTI) \
    ROW(SetAudioOption,              652, I,  STD,       MULTI) \
    ROW(GetAudioOption,              653, G0, STD,       MULTI) \
    ROW(SetAudioOption,              654, I,  STD,       MULTI) \
    ROW(GetAudioOption,              655, G0, STD,       MULTI) \
    ROW(SetSensor_axis,              656, I,  STD,       ONE) \
    ROW(GetSensor_axis,              657, G,  STD,       ONE) \
    ROW(SetSensor_motion,            658, I,  STD,       ONE) \
    ROW(GetSensor_motion,            659, G,  STD,       ONE) \
    ROW(SetSysteminfomation,         661, I,  STD,       ONE) \
    ROW(GetSysteminfomation,         662, GI, STD,       ONE) \
    ROW(SetSDcheckdisk,              663, I,  STD,       ONE) \
    ROW(SetSDformate,                664, I,  STD,       ONE) \
    ROW(Settemperature,              665, I,  STD,       ONE) \
    ROW(Gettemperature,              666, G,  STD,       ONE) \
    ROW(SetRecordMode,               667, I,  STD,       ONE) \
    ROW(GetRecordMode,               668, G,  STD,       ONE) \
    ROW(SetSystemCfg,                669, I,  STD,       ONE) \
    ROW(GetSystemCfg,                670, G,  STD,       ONE) \
    ROW(SetVideoRecordStart,         671, I,  STD,       ONE) \
    ROW(SetVideoRecordStop,          672, I,  STD,       ONE) \
    ROW(VideoPlayOpen,               673, W,  OPEN,      ONE) \
    ROW(VideoPlayStart,              674, I,  STD,       ONE) \
    ROW(VideoPlayStop,               675, I,  STD,       ONE) \
    ROW(VideoPlayPause,              676, I,  STD,       ONE) \
    ROW(VideoPlayResume,             677, I,  STD,       ONE) \
    ROW(VideoPlaySeek,               678, I,  STD,       ONE) \
    ROW(VideoPlayClose,              679, I,  STD,       ONE) \
    ROW(VideoPlayGetTotalDuration,   680, G,  STD,       ONE) \
    ROW(VideoPlayGetCurrentTime,     681, G,  STD,       ONE) \
    ROW(VideoPlayGetState,           682, I,  STD,       ONE) \
    ROW(SetAudioOption,              683, I,  STD,       MULTI) \
    ROW(GetAudioOption,              684, G0, STD,       MULTI) \
    ROW(SetAudioOption,              685, I,  STD,       MULTI) \
    ROW(GetAudioOption,              686, G0, STD,       MULTI) \
    ROW(SetCurrentSystemMode,        687, I,  STD,       ONE) \
    ROW(GetCurrentSystemMode,        688, G,  STD,       ONE) \
    ROW(FWUpgrade,                   689, I,  STD,       ONE) \
    ROW(ReadyToStart,                690, GW, STD,       ONE) \
    ROW(SetEventEnableStatus,        691, I,  STD,       ONE) \
    ROW(GetEventEnableStatus,        692, GI, STD,       ONE) \
    ROW(SetMotionEnableStatus,       693, I,  STD,       ONE) \
    ROW(GetMotionEnableStatus,       694, GI, STD,       ONE) \
    ROW(AudioPlayback,               695, I,  STD,       ONE) \
    ROW(SaveSystemConfig,            696, I,  STD,       ONE) \
    ROW(GetRecordingTimer,           697, GI, STD,       ONE) \
    ROW(SetRecordingTimer,           698, I,  STD,       ONE) \
    ROW(GetHeatCutOff,               699, GI, STD,       ONE) \
    ROW(SetHeatCutOff,               700, I,  STD,       ONE) \
    ROW(ReqSnapShot,                 701, I,  STD,       ONE) \
    ROW(SetROIConfiguration,         702, I,  STD,       ONE) \
    ROW(GetROIConfiguration,         703, X,  STD,       ONE) \
    ROW(ReqDevMount,                 704, I,  STD,       ONE) \
    ROW(SetZvPreview_Status,         705, IR, STD,       ONE) \
    ROW(GetZvPreviewInfo,            706, IR, NONE,      ONE) \
    ROW(SetZvFormatStart,            707, I0, STD,       ONE) \
    ROW(GetZvSetupConfig,            708, G,  STD,       ONE) \
    ROW(PlayZvTouchSound,            709, I0, NONE,      ONE) \
    ROW(SetZvSystemTime,             710, I0, STD,       ONE) \
    ROW(SetZvGMT,                    711, I0, STD,       ONE) \
    ROW(SaveZvSetupConfig,           712, I0, STD,       ONE) \
    ROW(ExecuteZvVideoConfig,        713, I0, STD,       ONE) \
    ROW(ExecuteZvLcdBright,          714, I0, STD,       ONE) \
    ROW(GetZvSystemInitial,          715, G,  STD,       ONE) \
    ROW(GetZvOBDInfo,                716, IR, NONE,      ONE) \
    ROW(GetZvTPMSInfo,               717, IR, NONE,      ONE) \
    ROW(ExecuteZvLcdOnOff,           718, I0, STD,       ONE) \
    ROW(ExecuteZvOBDConfig,          719, I0, STD,       ONE) \
    ROW(ExecuteZvSetSync,            720, I0, STD,       ONE) \
    ROW(ExecuteZvSaveVoltCorr,       721, I0, STD,       ONE) \
    ROW(GetZvAccStatus,              722, IR, NONE,      ONE) \
    ROW(SaveZvLastPreviewMode,       723, I0, STD,       ONE) \
    ROW(Check_KS_IntegrityFile,      724, WR, STD,       ONE) \
    ROW(Check_KS_DetectDeletionFile, 725, IR, BANG,      ONE) \
    ROW(SetZvWifiCmd,                726, I0, NONE,      ONE) \
    ROW(SetZvScreenCal,              727, I0, NONE,      ONE) \
    ROW(SetZvWriteTP2825,            728, I0, START,     ONE) \
    ROW(ReqADAS_GSensor_CAL,         729, I0, START,     ONE) \
    ROW(RegZntserverClient,          730, W,  REG_START, ONE) \
    ROW(ZntserverGetSystemInitial,   731, G,  START,     ONE) \
    ROW(ZntserverGetConfig,          733, G,  NONE,      ONE) \
    ROW(ZntserverSaveConfig,         734, IR, NONE,      ONE) \
    ROW(ZntserverGetFormatReady,     735, IR, NONE,      ONE) \
    ROW(ZntserverFormat,             736, I0, NONE,      ONE) \
    ROW(ZntserverInitConfig,         737, I0, NONE,      ONE) \
    ROW(ZntserverTimeSet,            738, I0, NONE,      ONE) \
    ROW(ZntserverGetWifiPassport,    739, G,  NONE,      ONE) \
    ROW(ZntserverSetWifiPassport,    740, IR, NONE,      ONE) \
    ROW(ZntserverStartVod,           741, IN, NONE,      ONE) \
    ROW(ZntserverStopVod,            742, IN, NONE,      ONE) \
    ROW(ZntserverStartDownload,      743, IN, NONE,      ONE) \
    ROW(ZntserverStopDownload,       744, IN, NONE,      ONE) \
    ROW(ZntserverStartVideoRec,      745, I,  NONE,      ONE) \
    ROW(ZntserverStopVideoRec,       746, I,  NONE,      ONE) \
    ROW(ZntserverStartFirmwareProc,  747, I,  NONE,      ONE) \
    ROW(ZntserverEndFirmwareProc,    748, I,  NONE,      ONE) \
    ROW(ZntserverFirmwareProcError,  749, I,  NONE,      ONE)

// Lists each MULTI function once, although its name fills several rows above: GetAudioOption, for
// example, has the rows 653, 655, 684 and 686. msgq.h expands those MULTI rows to nothing and
// takes the declarations from this list, giving each the form name(field_id, data, length). A new
// MULTI function therefore needs an entry here as well as its rows, or msgq.h will not declare it.
// A name of kind ONE must not appear here: it would be declared with two different parameter lists
// under C linkage, which does not compile. Another command for a listed function needs only a row.
#define MSGQ_MULTI_REQUESTS(ROW) \
    ROW(SetVideoOption) ROW(GetVideoOption) ROW(SetAudioOption) ROW(GetAudioOption)

#endif
