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
inline const QString kDoneTitle = QStringLiteral("完成");
inline const QString kDoneMessage = QStringLiteral("所有转换已完成！");

}  // namespace window_texts
