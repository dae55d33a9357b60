<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Catalogue</name>
    <message>
        <source>我的方案</source>
        <translation>My profiles</translation>
    </message>
    <message>
        <source>1080p 全高清 MKV (H.265)</source>
        <translation>1080p Full HD MKV (H.265)</translation>
    </message>
    <message>
        <source>1080p 全高清 MP4 (H.264)</source>
        <translation>1080p Full HD MP4 (H.264)</translation>
    </message>
    <message>
        <source>1080p 高清 MOV (H.264)</source>
        <translation>1080p HD MOV (H.264)</translation>
    </message>
    <message>
        <source>1080p 高清 TS (H.264)</source>
        <translation>1080p HD TS (H.264)</translation>
    </message>
    <message>
        <source>1280x720 Windows Media 视频。</source>
        <translation>1280x720 Windows Media video.</translation>
    </message>
    <message>
        <source>1280x720 高清视频，画质与文件大小兼顾。</source>
        <translation>1280x720 HD video, balancing picture quality and file size.</translation>
    </message>
    <message>
        <source>16:9 宽屏 DVD 视频 (MPEG-2)。</source>
        <translation>16:9 widescreen DVD video (MPEG-2).</translation>
    </message>
    <message>
        <source>1920x1080 H.265 编码，文件更小。</source>
        <translation>1920x1080 in H.265, for smaller files.</translation>
    </message>
    <message>
        <source>1920x1080 QuickTime 视频，适合剪辑软件。</source>
        <translation>1920x1080 QuickTime video, suited to editing software.</translation>
    </message>
    <message>
        <source>1920x1080 传输流，适合机顶盒和蓝光播放机。</source>
        <translation>1920x1080 transport stream, for set-top boxes and Blu-ray players.</translation>
    </message>
    <message>
        <source>1920x1080 全高清视频。</source>
        <translation>1920x1080 Full HD video.</translation>
    </message>
    <message>
        <source>2160p 超高清 MP4 (H.265)</source>
        <translation>2160p Ultra HD MP4 (H.265)</translation>
    </message>
    <message>
        <source>2160p 超高清 WebM (VP9)</source>
        <translation>2160p Ultra HD WebM (VP9)</translation>
    </message>
    <message>
        <source>3840x2160 (4K) VP9 视频，适合网页和电脑播放。</source>
        <translation>3840x2160 (4K) VP9 video, for the web and computers.</translation>
    </message>
    <message>
        <source>3840x2160 (4K) 超高清视频。</source>
        <translation>3840x2160 (4K) Ultra HD video.</translation>
    </message>
    <message>
        <source>3GP 视频 (H.263/AAC)</source>
        <translation>3GP video (H.263/AAC)</translation>
    </message>
    <message>
        <source>4K 智能电视 (MP4 H.265)</source>
        <translation>4K smart TV (MP4 H.265)</translation>
    </message>
    <message>
        <source>5.1声道</source>
        <translation>5.1 channels</translation>
    </message>
    <message>
        <source>720p 高清 MP4 (H.264)</source>
        <translation>720p HD MP4 (H.264)</translation>
    </message>
    <message>
        <source>720p 高清 WMV</source>
        <translation>720p HD WMV</translation>
    </message>
    <message>
        <source>AAC 编码的 M4A 音频，音质比同码率的 MP3 更好。</source>
        <translation>M4A audio in AAC, sounding better than MP3 at the same bit rate.</translation>
    </message>
    <message>
        <source>AAC 音频 (M4A)</source>
        <translation>AAC audio (M4A)</translation>
    </message>
    <message>
        <source>AC-3 音频 (杜比数字)</source>
        <translation>AC-3 audio (Dolby Digital)</translation>
    </message>
    <message>
        <source>AVI 视频 (MPEG-4)</source>
        <translation>AVI video (MPEG-4)</translation>
    </message>
    <message>
        <source>Android 平板</source>
        <translation>Android tablet</translation>
    </message>
    <message>
        <source>Android 手机</source>
        <translation>Android phone</translation>
    </message>
    <message>
        <source>Apple TV 视频 (H.264 1080p)</source>
        <translation>Apple TV video (H.264 1080p)</translation>
    </message>
    <message>
        <source>DVD 宽屏视频 (16:9)</source>
        <translation>DVD widescreen video (16:9)</translation>
    </message>
    <message>
        <source>DVD 视频 (NTSC/PAL)</source>
        <translation>DVD video (NTSC/PAL)</translation>
    </message>
    <message>
        <source>DivX 视频 (AVI)</source>
        <translation>DivX video (AVI)</translation>
    </message>
    <message>
        <source>FLAC 无损音频</source>
        <translation>FLAC lossless audio</translation>
    </message>
    <message>
        <source>FLV 视频 (Flash)</source>
        <translation>FLV video (Flash)</translation>
    </message>
    <message>
        <source>Flash 视频格式，用于老式网页播放器。</source>
        <translation>Flash video format, for older web players.</translation>
    </message>
    <message>
        <source>H.265 编码，节省手机存储空间，适合较新的安卓手机。</source>
        <translation>H.265 saves phone storage; for newer Android phones.</translation>
    </message>
    <message>
        <source>MKV 视频 (H.264)</source>
        <translation>MKV video (H.264)</translation>
    </message>
    <message>
        <source>MOV 视频 (H.264/AAC)</source>
        <translation>MOV video (H.264/AAC)</translation>
    </message>
    <message>
        <source>MP2 音频</source>
        <translation>MP2 audio</translation>
    </message>
    <message>
        <source>MP3 音频</source>
        <translation>MP3 audio</translation>
    </message>
    <message>
        <source>MP4 播放器</source>
        <translation>MP4 player</translation>
    </message>
    <message>
        <source>MP4 播放器视频 (AVI 320x240)</source>
        <translation>MP4 player video (AVI 320x240)</translation>
    </message>
    <message>
        <source>MP4 视频 (H.264/AAC)</source>
        <translation>MP4 video (H.264/AAC)</translation>
    </message>
    <message>
        <source>MP4 视频 (H.265/AAC)</source>
        <translation>MP4 video (H.265/AAC)</translation>
    </message>
    <message>
        <source>MPEG-1 Layer II 音频，用于广播和 VCD。</source>
        <translation>MPEG-1 Layer II audio, used in broadcasting and on VCDs.</translation>
    </message>
    <message>
        <source>MPEG-1 视频 (MPG)</source>
        <translation>MPEG-1 video (MPG)</translation>
    </message>
    <message>
        <source>MPEG-2 视频 (MPG)</source>
        <translation>MPEG-2 video (MPG)</translation>
    </message>
    <message>
        <source>MPEG-4 Part 2 编码的 AVI 文件，带 DivX 标记，适合老式 DVD 播放机和电视。</source>
        <translation>AVI file in MPEG-4 Part 2 with the DivX tag, for older DVD players and TVs.</translation>
    </message>
    <message>
        <source>MPEG-TS 视频 (H.264)</source>
        <translation>MPEG-TS video (H.264)</translation>
    </message>
    <message>
        <source>Matroska 容器，可容纳多种编码，适合电脑和智能电视播放。</source>
        <translation>Matroska container holding many codecs, for computers and smart TVs.</translation>
    </message>
    <message>
        <source>Nintendo Switch 视频 (H.264 720p)</source>
        <translation>Nintendo Switch video (H.264 720p)</translation>
    </message>
    <message>
        <source>Ogg Vorbis 音频</source>
        <translation>Ogg Vorbis audio</translation>
    </message>
    <message>
        <source>Opus 音频</source>
        <translation>Opus audio</translation>
    </message>
    <message>
        <source>PSP 视频 (H.264 480x272)</source>
        <translation>PSP video (H.264 480x272)</translation>
    </message>
    <message>
        <source>PlayStation 4/5 视频 (H.264)</source>
        <translation>PlayStation 4/5 video (H.264)</translation>
    </message>
    <message>
        <source>QuickTime 格式，适合苹果电脑和视频编辑软件。</source>
        <translation>QuickTime format, for Mac computers and video editing software.</translation>
    </message>
    <message>
        <source>SVCD 视频 (NTSC/PAL)</source>
        <translation>SVCD video (NTSC/PAL)</translation>
    </message>
    <message>
        <source>U 盘播放</source>
        <translation>USB stick playback</translation>
    </message>
    <message>
        <source>VCD 视频 (NTSC/PAL)</source>
        <translation>VCD video (NTSC/PAL)</translation>
    </message>
    <message>
        <source>WAV 音频 (PCM)</source>
        <translation>WAV audio (PCM)</translation>
    </message>
    <message>
        <source>WMA 音频</source>
        <translation>WMA audio</translation>
    </message>
    <message>
        <source>WMV 视频 (Windows Media)</source>
        <translation>WMV video (Windows Media)</translation>
    </message>
    <message>
        <source>WebM 视频 (VP9/Opus)</source>
        <translation>WebM video (VP9/Opus)</translation>
    </message>
    <message>
        <source>Windows Media 视频，适合在 Windows 电脑和部分电视上播放。</source>
        <translation>Windows Media video, for Windows computers and some TVs.</translation>
    </message>
    <message>
        <source>Windows Media 音频。</source>
        <translation>Windows Media audio.</translation>
    </message>
    <message>
        <source>Xbox Series X|S / One 视频 (H.264)</source>
        <translation>Xbox Series X|S / One video (H.264)</translation>
    </message>
    <message>
        <source>Xvid 编码的 AVI 文件，兼容各种支持 MPEG-4 的播放器。</source>
        <translation>AVI file in Xvid, playable by every player that supports MPEG-4.</translation>
    </message>
    <message>
        <source>Xvid 视频 (AVI)</source>
        <translation>Xvid video (AVI)</translation>
    </message>
    <message>
        <source>iPad 视频 (H.264 1080p)</source>
        <translation>iPad video (H.264 1080p)</translation>
    </message>
    <message>
        <source>iPhone 视频 (H.264 1080p)</source>
        <translation>iPhone video (H.264 1080p)</translation>
    </message>
    <message>
        <source>iPod 视频 (H.264 320x240)</source>
        <translation>iPod video (H.264 320x240)</translation>
    </message>
    <message>
        <source>传输流格式，适合电视盒子和网络播放。</source>
        <translation>Transport stream format, for TV boxes and network playback.</translation>
    </message>
    <message>
        <source>低码率下音质出色的开放音频格式。</source>
        <translation>Open audio format that sounds excellent at low bit rates.</translation>
    </message>
    <message>
        <source>体积小、画质好的网页视频。</source>
        <translation>Small web video with good picture quality.</translation>
    </message>
    <message>
        <source>保持比例(加黑边)</source>
        <translation>Keep aspect (add black bars)</translation>
    </message>
    <message>
        <source>保持比例(裁剪)</source>
        <translation>Keep aspect (crop)</translation>
    </message>
    <message>
        <source>光盘格式</source>
        <translation>Disc formats</translation>
    </message>
    <message>
        <source>兼容性最好的通用格式，几乎所有电脑、手机、平板和电视都能播放。</source>
        <translation>The most compatible general format: plays on almost every computer, phone, tablet and TV.</translation>
    </message>
    <message>
        <source>单声道</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>原始尺寸</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>原始帧率</source>
        <translation>Original frame rate</translation>
    </message>
    <message>
        <source>可在网页中直接播放的 MP4 视频。</source>
        <translation>MP4 video that plays directly in web pages.</translation>
    </message>
    <message>
        <source>安卓平板视频 (H.264 1080p)</source>
        <translation>Android tablet video (H.264 1080p)</translation>
    </message>
    <message>
        <source>安卓手机视频 (H.264 1080p)</source>
        <translation>Android phone video (H.264 1080p)</translation>
    </message>
    <message>
        <source>安卓手机视频 (H.265)</source>
        <translation>Android phone video (H.265)</translation>
    </message>
    <message>
        <source>安卓设备</source>
        <translation>Android devices</translation>
    </message>
    <message>
        <source>常用视频格式</source>
        <translation>Common formats</translation>
    </message>
    <message>
        <source>广播和 DVD 使用的标准，适合视频编辑。</source>
        <translation>The broadcast and DVD standard, suited to video editing.</translation>
    </message>
    <message>
        <source>开放的有损音频格式。</source>
        <translation>Open lossy audio format.</translation>
    </message>
    <message>
        <source>开放的网页视频格式，浏览器可直接播放。</source>
        <translation>Open web video format that browsers play directly.</translation>
    </message>
    <message>
        <source>拉伸</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>掌上设备</source>
        <translation>Handheld devices</translation>
    </message>
    <message>
        <source>无损压缩，音质与原始音频完全相同。</source>
        <translation>Lossless compression: sounds exactly like the original audio.</translation>
    </message>
    <message>
        <source>智能电视</source>
        <translation>Smart TVs</translation>
    </message>
    <message>
        <source>智能电视 1080p</source>
        <translation>Smart TV 1080p</translation>
    </message>
    <message>
        <source>智能电视 1080p (MKV H.264)</source>
        <translation>Smart TV 1080p (MKV H.264)</translation>
    </message>
    <message>
        <source>智能电视 4K</source>
        <translation>Smart TV 4K</translation>
    </message>
    <message>
        <source>最早的 MPEG 标准，几乎所有播放器都能播放。</source>
        <translation>The first MPEG standard, playable by almost every player.</translation>
    </message>
    <message>
        <source>最通用的音频格式。</source>
        <translation>The most widely used audio format.</translation>
    </message>
    <message>
        <source>未压缩的 PCM 音频。</source>
        <translation>Uncompressed PCM audio.</translation>
    </message>
    <message>
        <source>标准 DVD 视频 (MPEG-2)，可用于刻录 DVD 光盘。</source>
        <translation>Standard DVD video (MPEG-2), for burning DVDs.</translation>
    </message>
    <message>
        <source>标准 VCD (MPEG-1)，几乎所有 VCD/DVD 播放机都能播放。</source>
        <translation>Standard VCD (MPEG-1), playable by almost every VCD/DVD player.</translation>
    </message>
    <message>
        <source>游戏机</source>
        <translation>Game consoles</translation>
    </message>
    <message>
        <source>环绕声音频，适合家庭影院。</source>
        <translation>Surround sound audio, for home theatres.</translation>
    </message>
    <message>
        <source>电视 U 盘播放 (AVI MPEG-4)</source>
        <translation>TV USB stick playback (AVI MPEG-4)</translation>
    </message>
    <message>
        <source>立体声</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>网络视频</source>
        <translation>Web video</translation>
    </message>
    <message>
        <source>网页 MP4</source>
        <translation>Web MP4</translation>
    </message>
    <message>
        <source>网页 WebM</source>
        <translation>Web WebM</translation>
    </message>
    <message>
        <source>网页视频 MP4 (H.264)</source>
        <translation>Web video MP4 (H.264)</translation>
    </message>
    <message>
        <source>网页视频 WebM (VP9)</source>
        <translation>Web video WebM (VP9)</translation>
    </message>
    <message>
        <source>老式手机</source>
        <translation>Older phones</translation>
    </message>
    <message>
        <source>老式手机视频 (3GP 176x144)</source>
        <translation>Older phone video (3GP 176x144)</translation>
    </message>
    <message>
        <source>老式电视和 DVD 播放机的 USB 接口可播放的 AVI 视频。</source>
        <translation>AVI video that older TVs and DVD players play from their USB port.</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>苹果设备</source>
        <translation>Apple devices</translation>
    </message>
    <message>
        <source>视频网站上传</source>
        <translation>Video site upload</translation>
    </message>
    <message>
        <source>视频网站上传 1080p (H.264)</source>
        <translation>Video site upload 1080p (H.264)</translation>
    </message>
    <message>
        <source>超级 VCD (MPEG-2)，可刻录到 CD 光盘。</source>
        <translation>Super VCD (MPEG-2), for burning to CDs.</translation>
    </message>
    <message>
        <source>适合 4K 智能电视的超高清视频。</source>
        <translation>Ultra HD video for 4K smart TVs.</translation>
    </message>
    <message>
        <source>适合 Apple TV 的全高清视频，支持 5.1 声道。</source>
        <translation>Full HD video for Apple TV, with 5.1 channels.</translation>
    </message>
    <message>
        <source>适合 PSP 掌机的 MP4 视频。</source>
        <translation>MP4 video for the PSP handheld.</translation>
    </message>
    <message>
        <source>适合 PlayStation 4 和 PlayStation 5 媒体播放器的 MP4 视频。</source>
        <translation>MP4 video for the PlayStation 4 and PlayStation 5 media players.</translation>
    </message>
    <message>
        <source>适合 Switch 掌机屏幕的 720p 视频。</source>
        <translation>720p video for the Switch handheld's screen.</translation>
    </message>
    <message>
        <source>适合 Xbox 媒体播放器的 MP4 视频。</source>
        <translation>MP4 video for the Xbox media player.</translation>
    </message>
    <message>
        <source>适合 iPad 大屏播放的 MP4 视频。</source>
        <translation>MP4 video for the iPad's large screen.</translation>
    </message>
    <message>
        <source>适合 iPhone 播放的 MP4 视频。</source>
        <translation>MP4 video for the iPhone.</translation>
    </message>
    <message>
        <source>适合 iPod classic 和 iPod nano 的小尺寸视频。</source>
        <translation>Small video for the iPod classic and iPod nano.</translation>
    </message>
    <message>
        <source>适合上传到视频网站的高质量 MP4 视频。</source>
        <translation>High-quality MP4 video for uploading to video sites.</translation>
    </message>
    <message>
        <source>适合功能手机的小尺寸 3GP 视频。</source>
        <translation>Small 3GP video for feature phones.</translation>
    </message>
    <message>
        <source>适合安卓平板电脑的 MP4 视频。</source>
        <translation>MP4 video for Android tablets.</translation>
    </message>
    <message>
        <source>适合安卓手机播放的 MP4 视频。</source>
        <translation>MP4 video for Android phones.</translation>
    </message>
    <message>
        <source>适合普通 MP4/MP5 随身播放器的 AVI 视频。</source>
        <translation>AVI video for ordinary MP4/MP5 portable players.</translation>
    </message>
    <message>
        <source>适合智能电视和电视盒子播放的全高清视频。</source>
        <translation>Full HD video for smart TVs and TV boxes.</translation>
    </message>
    <message>
        <source>适合老式手机的小尺寸视频。</source>
        <translation>Small video for older phones.</translation>
    </message>
    <message>
        <source>通用 AVI 文件，可选 MPEG-4、微软 MPEG-4 或 H.264 编码。</source>
        <translation>General AVI file, in MPEG-4, Microsoft MPEG-4 or H.264.</translation>
    </message>
    <message>
        <source>音频格式</source>
        <translation>Audio formats</translation>
    </message>
    <message>
        <source>高效率编码，同等画质下文件约为 H.264 的一半，适合较新的设备。</source>
        <translation>High-efficiency coding: about half the size of H.264 at the same quality, for newer devices.</translation>
    </message>
    <message>
        <source>高清视频</source>
        <translation>HD video</translation>
    </message>
</context>
</TS>
