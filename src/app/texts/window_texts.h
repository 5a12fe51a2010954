#pragma once

#include <QString>

// The window's fixed texts.
namespace window_texts {

inline const QString kTitle = QStringLiteral("视频转换器");
inline const QString kPrompt = QStringLiteral("选择视频文件进行转换");
inline const QString kSelect = QStringLiteral("选择文件");
inline const QString kStart = QStringLiteral("开始转换");
inline const QString kDialogTitle = QStringLiteral("选择视频文件");
// The common video files, all of which the engine converts; a drop takes the
// same (kVideoExtensions).
inline const QString kVideoFilter = QStringLiteral(
    "视频文件 (*.mp4 *.mov *.avi *.mkv *.flv *.m4v "
    "*.wmv *.3gp *.mpg *.mpeg *.vob *.ts *.mts *.m2ts *.webm)");
// {n}: the number of chosen files.
inline const QString kChosen = QStringLiteral("已选择 %1 个文件");
// What screen readers tell of the controls besides their names (a button's
// name is its text, the caption's its text).
inline const QString kCaptionDescription = QStringLiteral("显示已选择的文件数和转换进度");
inline const QString kSelectDescription = QStringLiteral("选择要转换为 WebM 的视频文件");
inline const QString kStartDescription = QStringLiteral("将所选文件转换为 WebM，保存在原文件旁边");
inline const QString kStopDescription = QStringLiteral("停止正在进行的转换（会先询问）");
inline const QString kStoppingDescription = QStringLiteral("正在停止转换，请稍候");
inline const QString kProgressName = QStringLiteral("转换进度");
inline const QString kProgressDescription = QStringLiteral("已完成的转换占全部的比例");
// The bar's value as screen readers read it before the first batch; then the
// caption's words. Not drawn.
inline const QString kProgressIdle = QStringLiteral("尚未开始转换");
inline const QString kDoneTitle = QStringLiteral("完成");
// The box's headline tells how the batch ended: every file converted or
// skipped, some not converted ({n}: how many), or stopped.
inline const QString kDoneMessage = QStringLiteral("所有转换已完成！");
inline const QString kFailedMessage = QStringLiteral("转换已结束，%1 个文件未能转换");
inline const QString kStoppedMessage = QStringLiteral("转换已停止");
// The caption while the box is open, and while a stop is under way.
inline const QString kCaptionDone = QStringLiteral("已完成");
inline const QString kCaptionStopped = QStringLiteral("已停止");
inline const QString kCaptionStopping = QStringLiteral("正在停止…");
// The end-of-batch box besides them: the files that failed, named ("未能转换：
// a.mp4、b.mp4 等 150 个"; %1: how many there are in all), the heading of the
// notes in its details, the details' name for screen readers, and the button
// that opens the first result's folder.
inline const QString kFailedLead = QStringLiteral("未能转换：");
inline const QString kNameSeparator = QStringLiteral("、");
inline const QString kMoreFiles = QStringLiteral(" 等 %1 个");
inline const QString kNotesHeading = QStringLiteral("附注：");
inline const QString kDetailsName = QStringLiteral("详情");
inline const QString kOpenFolder = QStringLiteral("打开所在文件夹");
// The box's icon, as screen readers name it.
inline const QString kWarningIconName = QStringLiteral("警告");
inline const QString kInformationIconName = QStringLiteral("信息");

// The 详情 list: its toggle, its columns, and each file's state (%1: the share
// of the file encoded, or why it failed).
inline const QString kDetailsToggle = QStringLiteral("详情");
inline const QString kDetailsToggleDescription =
    QStringLiteral("显示或隐藏每个文件的状态；已转换的文件按回车在文件管理器中显示");
inline const QString kFileListName = QStringLiteral("文件列表");
// The list's menu: files added (to the running batch's end while one runs),
// the selected rows taken out (Delete), every row taken out before a start.
inline const QString kAddFiles = QStringLiteral("添加文件…");
inline const QString kRemoveRows = QStringLiteral("移除");
inline const QString kClearRows = QStringLiteral("清空");
inline const QString kFileColumn = QStringLiteral("文件");
inline const QString kStateColumn = QStringLiteral("状态");
inline const QString kFileWaiting = QStringLiteral("等待");
inline const QString kFileConverting = QStringLiteral("正在转换");
inline const QString kFileConvertingShare = QStringLiteral("正在转换 %1%");
inline const QString kFileConverted = QStringLiteral("已转换");
inline const QString kFileSkipped = QStringLiteral("跳过（已存在）");
inline const QString kFileFailed = QStringLiteral("失败：%1");
inline const QString kFileStopped = QStringLiteral("已停止");
inline const QString kFileNotStarted = QStringLiteral("未开始");

// Stopping a batch: the start button's text while one runs and while it
// stops, and the question it asks first.
inline const QString kStop = QStringLiteral("停止转换");
inline const QString kStopping = QStringLiteral("正在停止…");
inline const QString kStopTitle = QStringLiteral("停止转换");
inline const QString kStopQuestion =
    QStringLiteral("停止转换？已完成的文件会保留，正在转换的文件将被放弃。");
inline const QString kStopConfirm = QStringLiteral("停止");
inline const QString kStopCancel = QStringLiteral("继续转换");

// Pausing a batch: the control beside the stop while the batch runs and while
// it is paused, what screen readers tell of it, and the caption while paused.
inline const QString kPause = QStringLiteral("暂停");
inline const QString kResume = QStringLiteral("继续");
inline const QString kPauseDescription = QStringLiteral("暂停正在进行的转换，可随时从暂停处继续");
inline const QString kResumeDescription = QStringLiteral("从暂停处继续转换");
inline const QString kCaptionPaused = QStringLiteral("已暂停");

// Desktop notifications: a batch's end, as the box's headline tells it, with
// the counts line as the body, and the window closed mid-batch ({n}: the files
// not yet finished).
inline const QString kDoneNotice = QStringLiteral("视频转换完成");
inline const QString kFailedNotice = QStringLiteral("%1 个视频未能转换");
inline const QString kStoppedNotice = QStringLiteral("视频转换已停止");
inline const QString kGoesOnNotice = QStringLiteral("转换将在后台继续，还有 %1 个文件");
// The window closed while the batch is paused ({n}: the files not yet
// finished); the notice's actions resume or stop it.
inline const QString kPausedNotice = QStringLiteral("转换已暂停，还有 %1 个文件");

}  // namespace window_texts
