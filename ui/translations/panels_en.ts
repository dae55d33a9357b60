<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>zephrion::TAllParamsFrm</name>
    <message>
        <source>详细转换参数设置</source>
        <translation>Detailed conversion settings</translation>
    </message>
    <message>
        <source> 一般设置</source>
        <translation> General</translation>
    </message>
    <message>
        <source> 视频设置</source>
        <translation> Video</translation>
    </message>
    <message>
        <source> 音频设置</source>
        <translation> Audio</translation>
    </message>
    <message>
        <source> 标签数据设置</source>
        <translation> Tag data</translation>
    </message>
</context>
<context>
    <name>zephrion::TFloatConvertForm</name>
    <message>
        <source>重命名…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>转换分类</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>上一项</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一项</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>zephrion::TParamAudioFrm</name>
    <message>
        <source>音频编码器:</source>
        <translation>Audio codec:</translation>
    </message>
    <message>
        <source>采样率:</source>
        <translation>Sample rate:</translation>
    </message>
    <message>
        <source>码率:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>声道:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>音量:</source>
        <translation>Volume:</translation>
    </message>
</context>
<context>
    <name>zephrion::TParamCommenFrm</name>
    <message>
        <source>文件扩展名:</source>
        <translation>Extension:</translation>
    </message>
    <message>
        <source>开始时间:</source>
        <translation>Start time:</translation>
    </message>
    <message>
        <source>结束时间:</source>
        <translation>End time:</translation>
    </message>
    <message>
        <source>开始时间不能大于或等于结束时间</source>
        <translation>The start time cannot be at or after the end time.</translation>
    </message>
</context>
<context>
    <name>zephrion::TParamVideoFrm</name>
    <message>
        <source>码率控制:</source>
        <translation>Rate control:</translation>
    </message>
    <message>
        <source>视频编码器:</source>
        <translation>Video codec:</translation>
    </message>
    <message>
        <source>视频分辨率:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>比特率:</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>帧率:</source>
        <translation>Frame rate:</translation>
    </message>
    <message>
        <source>缩放模式:</source>
        <translation>Zoom:</translation>
    </message>
    <message>
        <source>宽高比:</source>
        <translation>Aspect:</translation>
    </message>
</context>
<context>
    <name>zephrion::TQuickParamsFrm</name>
    <message>
        <source>码率控制:</source>
        <translation>Rate control:</translation>
    </message>
    <message>
        <source>保存为我的方案…</source>
        <translation>Save as my profile…</translation>
    </message>
    <message>
        <source>把当前文件的设置保存为我的方案</source>
        <translation>Save the current file's settings as a profile of your own</translation>
    </message>
    <message>
        <source>音频轨道:</source>
        <translation>Audio track:</translation>
    </message>
    <message>
        <source>全部音轨</source>
        <translation>All tracks</translation>
    </message>
    <message>
        <source>此输出格式只能容纳一条音轨, 将只转换第 %1 条音轨</source>
        <translation>This output format holds one audio track: only track %1 is converted</translation>
    </message>
    <message>
        <source>快速参数设置</source>
        <translation>Quick settings</translation>
    </message>
    <message>
        <source>高(输出文件大)</source>
        <translation>High (large file)</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>低(输出文件小)</source>
        <translation>Low (small file)</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>屏幕大小:</source>
        <translation>Frame size:</translation>
    </message>
    <message>
        <source>视频质量:</source>
        <translation>Video quality:</translation>
    </message>
    <message>
        <source>音频质量:</source>
        <translation>Audio quality:</translation>
    </message>
    <message>
        <source>显示比例:</source>
        <translation>Display aspect:</translation>
    </message>
    <message>
        <source>当前选择的转换方案</source>
        <translation>Chosen profile</translation>
    </message>
    <message>
        <source>未选择方案</source>
        <translation>No profile chosen</translation>
    </message>
</context>
<context>
    <name>zephrion::TRateControlBox</name>
    <message>
        <source>按码率</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>恒定质量</source>
        <translation>Constant quality</translation>
    </message>
    <message>
        <source>质量值: 越小画质越好, 文件越大</source>
        <translation>Quality value: the smaller, the better the picture and the larger the file</translation>
    </message>
</context>
</TS>
