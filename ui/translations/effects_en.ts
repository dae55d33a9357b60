<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>zephrion::TEffectForm</name>
    <message>
        <source>自动裁剪黑边</source>
        <translation>Find black bars</translation>
    </message>
    <message>
        <source>正在查找黑边...</source>
        <translation>Looking for black bars...</translation>
    </message>
    <message>
        <source>无法查找黑边: %1</source>
        <translation>Cannot look for black bars: %1</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="85"/>
        <source>编辑影片效果</source>
        <translation>Edit Movie Effects</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="103"/>
        <source>视频预览区</source>
        <translation>Video preview</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="123"/>
        <source>开始播放</source>
        <translation>Start playing</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="134"/>
        <source>视频编辑区</source>
        <translation>Video editing</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="143"/>
        <source>实际影片效果根据不同分辨率而定</source>
        <translation>The real effect depends on the resolution</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="148"/>
        <location filename="../EffectForm.cpp" line="709"/>
        <source>示例水印文字</source>
        <translation>Sample watermark text</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="161"/>
        <source>暂停/恢复</source>
        <translation>Pause/Resume</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="162"/>
        <source>停止播放</source>
        <translation>Stop playing</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="163"/>
        <source>设置起始时间点</source>
        <translation>Set start point</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="164"/>
        <source>设置结束时间点</source>
        <translation>Set end point</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="165"/>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="186"/>
        <source>  时长编辑  </source>
        <translation>  Clip  </translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="187"/>
        <source>  图像剪辑  </source>
        <translation>  Crop  </translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="188"/>
        <source>  水印效果  </source>
        <translation>  Watermark  </translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="192"/>
        <source>清除所有特效</source>
        <translation>Clear all effects</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="193"/>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="226"/>
        <source>提示: 您可以在影片的播放进度中点击 [设置开时间点] 和 [结束时间点] 来设定影片时长.</source>
        <translation>Tip: while the movie plays, click [Set start point] and [Set end point] to set the part to convert.</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="231"/>
        <source>开始时间点：</source>
        <translation>Start point:</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="233"/>
        <source>结束时间点：</source>
        <translation>End point:</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="238"/>
        <location filename="../EffectForm.cpp" line="271"/>
        <location filename="../EffectForm.cpp" line="313"/>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="240"/>
        <source>重置时长</source>
        <translation>Reset clip</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="251"/>
        <source>提示: 您可以拖动和缩放 [视频编辑区] 的蓝色框体以此来更改视频图像的大小和边距, 在视频预览区可以看到更改后的效果.</source>
        <translation>Tip: drag and resize the blue frame in [Video editing] to change the picture&apos;s size and margins; the video preview shows the result.</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="260"/>
        <source>上边距(%)：</source>
        <translation>Top (%):</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="262"/>
        <source>左边距(%)：</source>
        <translation>Left (%):</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="264"/>
        <source>右边距(%)：</source>
        <translation>Right (%):</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="266"/>
        <source>下边距(%)：</source>
        <translation>Bottom (%):</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="273"/>
        <source>重置图像</source>
        <translation>Reset crop</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="286"/>
        <source>在输出视频中使用水印效果 (当前版本暂不支持颜色预览和 [视频预览区] 预览)</source>
        <translation>Use a watermark in the output video (colour and [Video preview] previews are not supported yet)</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="292"/>
        <location filename="../EffectForm.cpp" line="677"/>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="293"/>
        <source>设置文字样式</source>
        <translation>Set the text style</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="309"/>
        <source>上边距：</source>
        <translation>Top:</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="311"/>
        <source>左边距：</source>
        <translation>Left:</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="315"/>
        <source>重置水印</source>
        <translation>Reset watermark</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="553"/>
        <source>时长: %1</source>
        <translation>Length: %1</translation>
    </message>
    <message>
        <location filename="../EffectForm.cpp" line="614"/>
        <source>输出尺寸: %1x%2</source>
        <translation>Output size: %1x%2</translation>
    </message>
</context>
<context>
    <name>zephrion::TPlayControlFrm</name>
    <message>
        <location filename="../PlayControlFrame.cpp" line="45"/>
        <source>视频预览</source>
        <translation>Video preview</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="50"/>
        <source>原始比例</source>
        <translation>Original ratio</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="50"/>
        <source>适应屏幕</source>
        <translation>Fit window</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="50"/>
        <source>4:3 视图</source>
        <translation>4:3 view</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="50"/>
        <source>16:9 视图</source>
        <translation>16:9 view</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="50"/>
        <source>1.85:1 视图</source>
        <translation>1.85:1 view</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="50"/>
        <source>2.35:1 视图</source>
        <translation>2.35:1 view</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="60"/>
        <location filename="../PlayControlFrame.cpp" line="203"/>
        <source>无视频</source>
        <translation>No video</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="64"/>
        <source>开始播放</source>
        <translation>Start playing</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="96"/>
        <source>视频截图</source>
        <translation>Video snapshot</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="342"/>
        <location filename="../PlayControlFrame.cpp" line="347"/>
        <location filename="../PlayControlFrame.cpp" line="353"/>
        <source>截图失败: %1</source>
        <translation>Snapshot failed: %1</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="342"/>
        <source>没有可用的文件名</source>
        <translation>no free file name</translation>
    </message>
    <message>
        <location filename="../PlayControlFrame.cpp" line="357"/>
        <source>截图成功: </source>
        <translation>Snapshot saved: </translation>
    </message>
</context>
</TS>
