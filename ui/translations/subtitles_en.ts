<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>zephrion::TSubtitleFrame</name>
    <message>
        <source>不要字幕</source>
        <translation>No subtitles</translation>
    </message>
    <message>
        <source>保留字幕</source>
        <translation>Keep subtitles</translation>
    </message>
    <message>
        <source>烧入画面</source>
        <translation>Burn into the picture</translation>
    </message>
    <message>
        <source>添加字幕文件...</source>
        <translation>Add subtitle file...</translation>
    </message>
    <message>
        <source>移除字幕文件</source>
        <translation>Remove subtitle file</translation>
    </message>
    <message>
        <source>字幕：</source>
        <translation>Subtitles:</translation>
    </message>
    <message>
        <source>字幕轨道：</source>
        <translation>Track:</translation>
    </message>
    <message>
        <source>未标语言</source>
        <translation>no language</translation>
    </message>
    <message>
        <source>第 %1 条: %2, %3 (%4)</source>
        <translation>Track %1: %2, %3 (%4)</translation>
    </message>
    <message>
        <source>图形字幕</source>
        <translation>picture subtitles</translation>
    </message>
    <message>
        <source>文本字幕</source>
        <translation>text subtitles</translation>
    </message>
    <message>
        <source>字幕文件: %1</source>
        <translation>Subtitle file: %1</translation>
    </message>
    <message>
        <source>此文件没有字幕, 您可以添加字幕文件 (.srt, .ass, .vtt).</source>
        <translation>This file has no subtitles; you can add a subtitle file (.srt, .ass, .vtt).</translation>
    </message>
    <message>
        <source>当前输出格式不能保存字幕, 转换时请选择烧入画面或 MKV、MP4 格式.</source>
        <translation>The output format cannot hold subtitles: burn them into the picture, or choose MKV or MP4.</translation>
    </message>
    <message>
        <source>添加字幕文件</source>
        <translation>Add subtitle file</translation>
    </message>
    <message>
        <source>字幕文件 (%1)</source>
        <translation>Subtitle files (%1)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>zephrion::TVideoItemFrame</name>
    <message>
        <source>添加字幕文件...</source>
        <translation>Add subtitle file...</translation>
    </message>
</context>
<context>
    <name>zephrion::TEffectForm</name>
    <message>
        <source>  字幕  </source>
        <translation>  Subtitles  </translation>
    </message>
</context>
</TS>
