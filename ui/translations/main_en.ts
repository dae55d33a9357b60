<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>zephrion::TCtrlPanelFrame</name>
    <message>
        <source>保存为我的方案…</source>
        <translation>Save as my profile…</translation>
    </message>
    <message>
        <source>把当前文件的设置保存为我的方案</source>
        <translation>Save the current file's settings as a profile of your own</translation>
    </message>
    <message>
        <source>选择转换方案:</source>
        <translation>Profile:</translation>
    </message>
    <message>
        <source>选择转换方案</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>输出文件目录:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>选择输出文件目录</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开输出文件目录</source>
        <translation>Open the output folder</translation>
    </message>
    <message>
        <source>系统操作日志</source>
        <translation>Operation log</translation>
    </message>
    <message>
        <source>点击查看日志详情</source>
        <translation>Click to view the log in detail</translation>
    </message>
    <message>
        <source>点击返回系统操作日志</source>
        <translation>Click to return to the operation log</translation>
    </message>
    <message>
        <source>请为媒体文件选择转换方案</source>
        <translation>Please choose a profile for the media file</translation>
    </message>
    <message>
        <source>路径不存在或发生错误!</source>
        <translation>The folder does not exist or an error occurred!</translation>
    </message>
</context>
<context>
    <name>zephrion::TItemDetailForm</name>
    <message>
        <source>音频轨道:</source>
        <translation>Audio tracks:</translation>
    </message>
    <message>
        <source>媒体文件信息</source>
        <translation>Media file information</translation>
    </message>
    <message>
        <source>暂无信息</source>
        <translation>No information yet</translation>
    </message>
</context>
<context>
    <name>zephrion::TMainForm</name>
    <message>
        <source>Zephrion高清视频转换器 1.2.1</source>
        <translation>Zephrion HD Video Converter 1.2.1</translation>
    </message>
    <message>
        <source>添加文件...</source>
        <translation>Add files...</translation>
    </message>
    <message>
        <source>添加文件(s)</source>
        <translation>Add file(s)</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>添加文件目录...</source>
        <translation>Add folder...</translation>
    </message>
    <message>
        <source>移除所选项</source>
        <translation>Remove selected items</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>选择所有项目</source>
        <translation>Select all items</translation>
    </message>
    <message>
        <source>取消全部选择</source>
        <translation>Unselect all</translation>
    </message>
    <message>
        <source>开始转换所选项目</source>
        <translation>Convert selected items</translation>
    </message>
    <message>
        <source>开始转换所选项</source>
        <translation>Convert the selected items</translation>
    </message>
    <message>
        <source>转换</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>暂停转换</source>
        <translation>Pause conversion</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止转换</source>
        <translation>Stop conversion</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>媒体剪辑</source>
        <translation>Clip media</translation>
    </message>
    <message>
        <source>编辑影片效果</source>
        <translation>Edit video effects</translation>
    </message>
    <message>
        <source>剪辑</source>
        <translation>Clip</translation>
    </message>
    <message>
        <source>编辑特效</source>
        <translation>Edit effects</translation>
    </message>
    <message>
        <source>影片效果</source>
        <translation>Video effects</translation>
    </message>
    <message>
        <source>合并媒体</source>
        <translation>Join media</translation>
    </message>
    <message>
        <source>链接所选文件[暂未开放]</source>
        <translation>Join the selected files [not available yet]</translation>
    </message>
    <message>
        <source>增加转换方案</source>
        <translation>Add profile</translation>
    </message>
    <message>
        <source>追加转换方案[暂未开放]</source>
        <translation>Add another profile [not available yet]</translation>
    </message>
    <message>
        <source>选择转换方案...</source>
        <translation>Choose profile...</translation>
    </message>
    <message>
        <source>选择转换方案</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>在线帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>客户反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关于我们</source>
        <translation>About</translation>
    </message>
    <message>
        <source>系统设置...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>查看输出目录</source>
        <translation>Show output folder</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>接受所有可解码的文件</source>
        <translation>Accept every decodable file</translation>
    </message>
    <message>
        <source>长文件分段并行转换</source>
        <translation>Convert long files in parallel segments</translation>
    </message>
    <message>
        <source>   文件(&amp;F)   </source>
        <translation>   &amp;File   </translation>
    </message>
    <message>
        <source>   编辑(&amp;E)   </source>
        <translation>   &amp;Edit   </translation>
    </message>
    <message>
        <source>   转换(&amp;C)   </source>
        <translation>   &amp;Convert   </translation>
    </message>
    <message>
        <source>转换后动作</source>
        <translation>After conversion</translation>
    </message>
    <message>
        <source>无</source>
        <translation>Nothing</translation>
    </message>
    <message>
        <source>打开输出目录</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>   工具(&amp;T)   </source>
        <translation>   &amp;Tools   </translation>
    </message>
    <message>
        <source>界面皮肤</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>   帮助(&amp;H)   </source>
        <translation>   &amp;Help   </translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>继续转换</source>
        <translation>Resume conversion</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>确定要停止所有转换中的任务吗？</source>
        <translation>Do you really want to stop every running conversion?</translation>
    </message>
    <message>
        <source>已加载的媒体库:</source>
        <translation>Loaded media libraries:</translation>
    </message>
    <message>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>确认所有转换停止后关闭窗体!</source>
        <translation>The window closes only when every conversion has stopped!</translation>
    </message>
    <message>
        <source>请停止所有转换中的任务然后重试.</source>
        <translation>Please stop all running conversions and try again.</translation>
    </message>
    <message>
        <source>没有可以打开它的程序, 请手动打开:</source>
        <translation>No program on this desktop opens it; please open it by hand:</translation>
    </message>
</context>
<context>
    <name>zephrion::TToolBarFrame</name>
    <message>
        <source>非常感谢您使用Zephrion系列视频转换软件!</source>
        <translation>Thank you for using Zephrion video conversion software!</translation>
    </message>
    <message>
        <source>小提示：按住[Ctrl]或[Shift]可同时选中多个文件进行批量设置和转换</source>
        <translation>Tip: hold [Ctrl] or [Shift] to select several files and set up and convert them together</translation>
    </message>
</context>
<context>
    <name>zephrion::TVideoItemFrame</name>
    <message>
        <source>点击查看媒体信息</source>
        <translation>Click to view the media information</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>[未知]</source>
        <translation>[Unknown]</translation>
    </message>
    <message>
        <source>选择转换方案</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>请选择转换方案</source>
        <translation>Please choose a profile</translation>
    </message>
    <message>
        <source>未转换</source>
        <translation>Not converted</translation>
    </message>
    <message>
        <source>编辑特效</source>
        <translation>Edit effects</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>转换完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>转换中...</source>
        <translation>Converting...</translation>
    </message>
    <message>
        <source>%1 帧/秒</source>
        <translation>%1 fps</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>暂停中</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>已终止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>转换失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>正在终止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>查看特效</source>
        <translation>View effects</translation>
    </message>
</context>
<context>
    <name>zephrion::TVideoListFrame</name>
    <message>
        <source> 预览</source>
        <translation> Preview</translation>
    </message>
    <message>
        <source>文件名称</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>总计时长</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>转换方案</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>输出大小</source>
        <translation>Output size</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>转换结束: 完成 %1 个, 终止 %2 个, 失败 %3 个</source>
        <translation>Conversion ended: %1 finished, %2 stopped, %3 failed</translation>
    </message>
    <message>
        <source>转换完成: %1 → %2</source>
        <translation>Converted: %1 → %2</translation>
    </message>
    <message>
        <source>转换终止: %1</source>
        <translation>Stopped: %1</translation>
    </message>
    <message>
        <source>转换失败: %1: %2</source>
        <translation>Failed: %1: %2</translation>
    </message>
    <message>
        <source>以下文件未能转换:</source>
        <translation>These files could not be converted:</translation>
    </message>
    <message>
        <source>以下文件已不存在或无法读取, 未能恢复到列表:</source>
        <translation>These files are gone or can no longer be read and were not restored to the list:</translation>
    </message>
</context>
<context>
    <name>zephrion::TListJournalKeeper</name>
    <message>
        <source>恢复列表</source>
        <translation>Restore the list</translation>
    </message>
    <message>
        <source>上次程序没有正常关闭.
列表中的文件: %1 个 (已转换 %2 个)
要恢复这个列表吗?</source>
        <translation>The program did not close normally last time.
Files in its list: %1 (converted: %2)
Bring the list back?</translation>
    </message>
    <message>
        <source>列表记录又可以写入了</source>
        <translation>The list's journal can be written again</translation>
    </message>
    <message>
        <source>***列表记录无法写入: </source>
        <translation>***The list's journal cannot be written: </translation>
    </message>
    <message>
        <source>***列表记录已损坏, 已忽略: </source>
        <translation>***A damaged list journal was ignored: </translation>
    </message>
    <message>
        <source>***转换方案已不存在, 文件恢复后没有方案: </source>
        <translation>***The profile is gone; the file was restored without one: </translation>
    </message>
    <message>
        <source>已删除未转换完的输出: </source>
        <translation>Deleted the output of a conversion that was cut off: </translation>
    </message>
</context>
<context>
    <name>zephrion::TBatchText</name>
    <message>
        <source>%1: %2 格式只能容纳一条音轨, 只转换所选的音轨</source>
        <translation>%1: the %2 format holds one audio track: only the chosen track is converted</translation>
    </message>
    <message>
        <source>%1: 找到黑边, 裁剪后保留 %2</source>
        <translation>%1: black bars found, the crop keeps %2</translation>
    </message>
    <message>
        <source>%1: 没有找到黑边, 裁剪保持不变</source>
        <translation>%1: no black bars found, the crop is unchanged</translation>
    </message>
    <message>
        <source>%1 没有视频, 只转换其中的音频</source>
        <translation>%1 has no video: only its audio is converted</translation>
    </message>
    <message>
        <source>%1不是本产品所支持的输入视频格式,无法添加到列表.</source>
        <translation>%1 is not an input video format this product supports and cannot be added to the list.</translation>
    </message>
    <message>
        <source>***解码出现错误: %2</source>
        <translation>***Decoding error: %2</translation>
    </message>
    <message>
        <source>***添加到位图失败, 错误: %2</source>
        <translation>***Could not copy the picture into a bitmap, error: %2</translation>
    </message>
    <message>
        <source>***文件打开失败: %2</source>
        <translation>***Could not open the file: %2</translation>
    </message>
    <message>
        <source>***不能进行转换, 错误: %2</source>
        <translation>***Cannot convert, error: %2</translation>
    </message>
    <message>
        <source>转换中的任务尚未结束,请稍后再试</source>
        <translation>Conversions are still running, please try again later</translation>
    </message>
    <message>
        <source>%1 没有可转换的音频: 配置 %2 生成的是音频文件</source>
        <translation>%1 has no audio to convert: the profile %2 makes an audio file</translation>
    </message>
    <message>
        <source>%1 没有第 %2 条字幕</source>
        <translation>%1 has no subtitle track %2</translation>
    </message>
    <message>
        <source>%2 格式不能保存字幕: 请选择 MKV、MP4、MOV 或 WebM, 或把字幕烧入画面</source>
        <translation>The %2 format cannot hold subtitles: choose MKV, MP4, MOV or WebM, or burn the subtitles into the picture</translation>
    </message>
    <message>
        <source>%1 的图形字幕不能保存到 %2 格式 (只能保存文本字幕): 请把字幕烧入画面, 或选择 MKV</source>
        <translation>The picture subtitles of %1 cannot be kept in the %2 format (it holds text subtitles only): burn them into the picture, or choose MKV</translation>
    </message>
    <message>
        <source>媒体库没有字幕滤镜, 无法把文本字幕烧入画面</source>
        <translation>The media libraries have no subtitle filter: text subtitles cannot be burnt into the picture</translation>
    </message>
    <message>
        <source>无法读取字幕文件 %1: %2</source>
        <translation>Cannot read the subtitle file %1: %2</translation>
    </message>
    <message>
        <source>%1: 添加的字幕文件 %2 已不存在或无法读取, 已从该项去掉</source>
        <translation>%1: the added subtitle file %2 is gone or cannot be read; the item goes on without it</translation>
    </message>
</context>
<context>
    <name>zephrion::TOwnProfileCommands</name>
    <message>
        <source> (我的)</source>
        <translation> (mine)</translation>
    </message>
    <message>
        <source>我的方案的名称:</source>
        <translation>Name of the profile:</translation>
    </message>
    <message>
        <source>我的方案的新名称:</source>
        <translation>New name of the profile:</translation>
    </message>
    <message>
        <source>已保存我的方案: %1</source>
        <translation>Saved my profile: %1</translation>
    </message>
    <message>
        <source>已重命名我的方案: %1</source>
        <translation>Renamed my profile: %1</translation>
    </message>
    <message>
        <source>已删除我的方案: %1</source>
        <translation>Deleted my profile: %1</translation>
    </message>
    <message>
        <source>删除我的方案“%1”?</source>
        <translation>Delete my profile “%1”?</translation>
    </message>
    <message>
        <source>无法保存我的方案:</source>
        <translation>Cannot save the profile:</translation>
    </message>
    <message>
        <source>无法重命名我的方案:</source>
        <translation>Cannot rename the profile:</translation>
    </message>
    <message>
        <source>无法删除我的方案:</source>
        <translation>Cannot delete the profile:</translation>
    </message>
</context>
</TS>