<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppInfo</name>
    <message>
        <source>温度测试仪数据读</source>
        <translation>Temperature tester data reader</translation>
    </message>
</context>
<context>
    <name>ChartScale</name>
    <message>
        <source>CH1</source>
        <translation>CH1</translation>
    </message>
    <message>
        <source>CH2</source>
        <translation>CH2</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>温度(℃)</source>
        <translation>Temperature(℃)</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>KT84-V 调试软件: 经串口 (Modbus RTU) 配置和测试 KT84-V 温度变送模块.</source>
        <translation>KT84-V Setup Tool: configures and tests KT84-V temperature transmitter modules over a serial line (Modbus RTU).</translation>
    </message>
    <message>
        <source>多余的参数: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
</context>
<context>
    <name>OpenFailures</name>
    <message>
        <source>不支持此波特率, 请另选!</source>
        <translation>This baud rate is not supported, choose another!</translation>
    </message>
    <message>
        <source>串口已被其他程序占用!</source>
        <translation>The serial port is in use by another program!</translation>
    </message>
    <message>
        <source>串口被残留的锁文件 %1 占用, 其进程已不存在, 请删除该文件!</source>
        <translation>The serial port is held by the stale lock file %1, whose process no longer exists: delete that file!</translation>
    </message>
    <message>
        <source>串口设备 %1 不存在!</source>
        <translation>The serial device %1 does not exist!</translation>
    </message>
    <message>
        <source>设置文件 %1 无法完整读取, %2 未必对应 %3, 请修正该文件!</source>
        <translation>The settings file %1 cannot be read whole, so %2 may not mean %3: mend the file!</translation>
    </message>
    <message>
        <source>没有权限打开串口 %1! 请把当前用户加入 %2 组后重新登录.</source>
        <translation>No permission to open the serial port %1! Add the current user to the group %2 and log in again.</translation>
    </message>
    <message>
        <source>没有权限打开串口 %1!</source>
        <translation>No permission to open the serial port %1!</translation>
    </message>
    <message>
        <source>设备服务器地址 %1 无效, 应为 tcp://主机:端口 或 rfc2217://主机:端口!</source>
        <translation>%1 is not a device server address: write tcp://host:port or rfc2217://host:port!</translation>
    </message>
    <message>
        <source>找不到设备服务器 %1 的主机!</source>
        <translation>The host of the device server %1 was not found!</translation>
    </message>
    <message>
        <source>设备服务器 %1 拒绝连接!</source>
        <translation>The device server %1 refused the connection!</translation>
    </message>
    <message>
        <source>无法连接设备服务器 %1 (%2 秒内无应答)!</source>
        <translation>Cannot connect to the device server %1 (no answer within %2 s)!</translation>
    </message>
    <message>
        <source>设备服务器 %1 不支持 RFC 2217!</source>
        <translation>The device server %1 does not speak RFC 2217!</translation>
    </message>
    <message>
        <source>设备服务器不接受波特率 %1!</source>
        <translation>The device server refused the rate %1!</translation>
    </message>
    <message>
        <source>串口打开失败!</source>
        <translation>The serial port could not be opened!</translation>
    </message>
</context>
<context>
    <name>OutcomeText</name>
    <message>
        <source>无应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>站地址不符</source>
        <translation>wrong station</translation>
    </message>
    <message>
        <source>异常应答 %1</source>
        <translation>exception %1</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>多个模块应答</source>
        <translation>several modules answered</translation>
    </message>
    <message>
        <source>应答错误</source>
        <translation>bad answer</translation>
    </message>
</context>
<context>
    <name>ProfileJob</name>
    <message>
        <source>保存配置</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>配置文件 (*.json)</source>
        <translation>Settings files (*.json)</translation>
    </message>
    <message>
        <source>读取配置失败: %1, 未保存</source>
        <translation>Reading the settings failed: %1; nothing saved</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>配置已保存到 %1</source>
        <translation>Settings saved to %1</translation>
    </message>
    <message>
        <source>载入配置</source>
        <translation>Load settings</translation>
    </message>
    <message>
        <source>无法载入配置: %1</source>
        <translation>Cannot load the settings: %1</translation>
    </message>
    <message>
        <source>%1 中没有可写入的设置</source>
        <translation>%1 holds no setting that can be written</translation>
    </message>
    <message>
        <source>配置的通讯设置有多项与当前串口不同 (%1), 一次只能改一项, 未写入</source>
        <translation>More than one of the file&apos;s line settings differs from the open port (%1); only one can change at a time: nothing written</translation>
    </message>
    <message>
        <source>未载入通讯设置: %1</source>
        <translation>Line settings not loaded: %1</translation>
    </message>
    <message>
        <source>配置已载入: %1 项已写入并校验</source>
        <translation>Settings loaded: %1 written and verified</translation>
    </message>
    <message>
        <source>载入配置中止: %1 项已写入, 其余未写入</source>
        <translation>Loading stopped: %1 written, the rest not written</translation>
    </message>
    <message>
        <source>%1: %2失败: %3</source>
        <translation>%1: %2 failed: %3</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>write</translation>
    </message>
    <message>
        <source>读回</source>
        <translation>read-back</translation>
    </message>
    <message>
        <source>%1: 已写入, 请以此设置重新打开串口</source>
        <translation>%1: written; reopen the port with this setting</translation>
    </message>
    <message>
        <source>%1: 读回 %2, 与写入的不符</source>
        <translation>%1: reads back as %2, not as written</translation>
    </message>
    <message>
        <source>%1: 已写入并读回</source>
        <translation>%1: written and read back</translation>
    </message>
</context>
<context>
    <name>Responses</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>设备故障</source>
        <translation>device failure</translation>
    </message>
</context>
<context>
    <name>Sim</name>
    <message>
        <source>设置文件 %1 无法完整读取, 保持原样, %2</source>
        <translation>the settings file %1 cannot be read whole and is left as it is: %2</translation>
    </message>
    <message>
        <source>本次不映射 %1</source>
        <translation>%1 is not mapped this time</translation>
    </message>
    <message>
        <source>%1 的映射未撤销</source>
        <translation>the mapping of %1 is not removed</translation>
    </message>
    <message>
        <source>本次不选中 %1</source>
        <translation>%1 is not selected this time</translation>
    </message>
    <message>
        <source>站地址 (1-247), 默认 1; 多个地址以逗号分隔 (如 1,2,7), 各一个模块</source>
        <translation>Station address (1-247), default 1; several separated by commas (e.g. 1,2,7), a module each</translation>
    </message>
    <message>
        <source>波特率, 默认 9600</source>
        <translation>Baud rate, default 9600</translation>
    </message>
    <message>
        <source>停止位 1 或 2, 默认 1</source>
        <translation>Stop bits, 1 or 2, default 1</translation>
    </message>
    <message>
        <source>校验 none, odd 或 even, 默认 none</source>
        <translation>Parity none, odd or even, default none</translation>
    </message>
    <message>
        <source>CH1 温度(℃), 默认 25.3</source>
        <translation>CH1 temperature (℃), default 25.3</translation>
    </message>
    <message>
        <source>CH2 温度(℃), 默认 -20</source>
        <translation>CH2 temperature (℃), default -20</translation>
    </message>
    <message>
        <source>该通道传感器断开 (1 或 2, 可重复)</source>
        <translation>That channel&apos;s sensor is open (1 or 2, may be repeated)</translation>
    </message>
    <message>
        <source>在此路径放置指向设备的符号链接</source>
        <translation>Puts a symbolic link to the device at this path</translation>
    </message>
    <message>
        <source>在工具的设置中把模块映射为本机未用的 COM 号 (1-16)</source>
        <translation>Maps the module to a COM number unused here (1-16) in the tool&apos;s settings</translation>
    </message>
    <message>
        <source>在工具的设置中把模块映射为此 COM 号 (1-100)</source>
        <translation>Maps the module to this COM number (1-100) in the tool&apos;s settings</translation>
    </message>
    <message>
        <source>并在工具的串口面板中选中此 COM 号和波特率 (需 --as-com 或 --com)</source>
        <translation>Also selects that COM number and the baud rate in the tool&apos;s port panel (needs --as-com or --com)</translation>
    </message>
    <message>
        <source>多余的参数: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
    <message>
        <source>站地址应为 1-247</source>
        <translation>the station address must be 1-247</translation>
    </message>
    <message>
        <source>站地址 %1 重复</source>
        <translation>station address %1 is given twice</translation>
    </message>
    <message>
        <source>不支持的波特率</source>
        <translation>unsupported baud rate</translation>
    </message>
    <message>
        <source>停止位应为 1 或 2</source>
        <translation>the stop bits must be 1 or 2</translation>
    </message>
    <message>
        <source>校验应为 none, odd 或 even</source>
        <translation>the parity must be none, odd or even</translation>
    </message>
    <message>
        <source>CH1 温度无效</source>
        <translation>invalid CH1 temperature</translation>
    </message>
    <message>
        <source>CH2 温度无效</source>
        <translation>invalid CH2 temperature</translation>
    </message>
    <message>
        <source>--open-sensor 应为 1 或 2</source>
        <translation>--open-sensor must be 1 or 2</translation>
    </message>
    <message>
        <source>--select 需要 --as-com 或 --com</source>
        <translation>--select needs --as-com or --com</translation>
    </message>
    <message>
        <source>COM 号应为 1-100</source>
        <translation>the COM number must be 1-100</translation>
    </message>
    <message>
        <source>COM1-COM16 均有设备, 无法映射</source>
        <translation>COM1-COM16 all have a device: cannot map</translation>
    </message>
    <message>
        <source>%1 无法打开, 未能选中</source>
        <translation>%1 cannot be opened: not selected</translation>
    </message>
    <message>
        <source>, 映射为 %1</source>
        <translation>, mapped to %1</translation>
    </message>
    <message>
        <source>, 链接 %1</source>
        <translation>, link %1</translation>
    </message>
    <message>
        <source>KT84-V 模拟模块: 站地址 %1, %2, 停止位 %3, 校验 %4%5%6; Ctrl+C 退出</source>
        <translation>KT84-V simulated module: station address %1, %2, stop bits %3, parity %4%5%6; Ctrl+C ends it</translation>
    </message>
    <message>
        <source>设置文件 %1 无法写入, %2</source>
        <translation>the settings file %1 cannot be written: %2</translation>
    </message>
    <message>
        <source>KT84-V 模拟模块: 在伪终端上应答, 首行输出设备路径.
运行中从标准输入读命令: open 1|2 使该通道传感器断开, close 1|2 恢复;
多站时 open 2@7 只对站地址 7, 否则对所有站. 每条命令的结果输出到标准错误.</source>
        <translation>KT84-V simulated module: answers on a pseudo-terminal and prints the device path first.
While running it reads commands on standard input: open 1|2 disconnects that channel&apos;s sensor, close 1|2 reconnects it;
with several stations open 2@7 reaches station address 7 only, otherwise every station. Each command&apos;s result goes to standard error.</translation>
    </message>
    <message>
        <source>未知命令 %1 (可用: open 1|2, close 1|2; 只对一个站: open 2@7)</source>
        <translation>Unknown command %1 (understood: open 1|2, close 1|2; one station only: open 2@7)</translation>
    </message>
    <message>
        <source>线上没有站地址 %1</source>
        <translation>No module at station address %1 on the line</translation>
    </message>
    <message>
        <source>CH%1 传感器已断开</source>
        <translation>CH%1 sensor disconnected</translation>
    </message>
    <message>
        <source>CH%1 传感器已恢复</source>
        <translation>CH%1 sensor reconnected</translation>
    </message>
    <message>
        <source>%1 (站地址 %2)</source>
        <translation>%1 (station address %2)</translation>
    </message>
    <message>
        <source>CH%1 探头的固定偏差 (-100 至 100 ℃), 由校准消除, 默认 0</source>
        <translation>Fixed error of the CH%1 probe (-100 to 100 ℃), removed by calibration, default 0</translation>
    </message>
    <message>
        <source>测量噪声的标准差 (0-10 ℃), 每次读取重新抽取, 默认 0</source>
        <translation>Standard deviation of the measurement noise (0-10 ℃), drawn afresh for each read, default 0</translation>
    </message>
    <message>
        <source>漂移 (-10 至 10 ℃/分钟), 自启动起累积, 默认 0</source>
        <translation>Drift (-10 to 10 ℃ a minute), adding up from the start, default 0</translation>
    </message>
    <message>
        <source>噪声应为 0-10 ℃</source>
        <translation>the noise must be 0-10 ℃</translation>
    </message>
    <message>
        <source>漂移应为 -10 至 10 ℃/分钟</source>
        <translation>the drift must be -10 to 10 ℃ a minute</translation>
    </message>
    <message>
        <source>CH%1 偏差应为 -100 至 100 ℃</source>
        <translation>the CH%1 bias must be -100 to 100 ℃</translation>
    </message>
    <message>
        <source>首个模块的随机 ID (0-65535), 默认 23100; 其后各模块依次加 1, 65535 之后为 0</source>
        <translation>The first module&apos;s random ID (0-65535), default 23100; each next module one more, 0 after 65535</translation>
    </message>
    <message>
        <source>ID 应为 0-65535</source>
        <translation>The ID should be 0-65535</translation>
    </message>
</context>
<context>
    <name>TemperatureChart</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>TestReport</name>
    <message>
        <source>第 %1 页, 共 %2 页</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>KT84-V 测试报告</source>
        <translation>KT84-V test report</translation>
    </message>
    <message>
        <source>软件</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>检测人</source>
        <translation>Tested by</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>通讯参数</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>%1, 停止位 %2, 校验 %3</source>
        <translation>%1, stop bits %2, parity %3</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>模块 (生成报告时读取)</source>
        <translation>Module (read when the report was made)</translation>
    </message>
    <message>
        <source>实时曲线</source>
        <translation>Live chart</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>没有采样</source>
        <translation>No samples</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>最小 (℃)</source>
        <translation>Min (℃)</translation>
    </message>
    <message>
        <source>最大 (℃)</source>
        <translation>Max (℃)</translation>
    </message>
    <message>
        <source>平均 (℃)</source>
        <translation>Mean (℃)</translation>
    </message>
    <message>
        <source>样本数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>通讯失败</source>
        <translation>Missed answers</translation>
    </message>
    <message>
        <source>未应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>站地址不符</source>
        <translation>Wrong station</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>应答错误</source>
        <translation>Bad answer</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrations</translation>
    </message>
    <message>
        <source>本次没有校准</source>
        <translation>No calibration in this session</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>参考温度</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>校准前平均</source>
        <translation>Mean before</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>SD</translation>
    </message>
    <message>
        <source>原偏移</source>
        <translation>Old offset</translation>
    </message>
    <message>
        <source>新偏移</source>
        <translation>New offset</translation>
    </message>
    <message>
        <source>校准后平均</source>
        <translation>Mean after</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>允许误差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>温度、偏移值和误差的单位均为 ℃; 误差 = 参考温度 - 校准后平均.</source>
        <translation>Temperatures, offsets and errors in ℃; error = reference - mean after.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>代码 %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>CH1 温度</source>
        <translation>CH1 temperature</translation>
    </message>
    <message>
        <source>CH2 温度</source>
        <translation>CH2 temperature</translation>
    </message>
    <message>
        <source>CH1 偏移值</source>
        <translation>CH1 offset</translation>
    </message>
    <message>
        <source>CH2 偏移值</source>
        <translation>CH2 offset</translation>
    </message>
    <message>
        <source>CH1 传感器类型</source>
        <translation>CH1 sensor type</translation>
    </message>
    <message>
        <source>CH2 传感器类型</source>
        <translation>CH2 sensor type</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>硬件随机编号 (ID)</source>
        <translation>Random hardware number (ID)</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Port disconnected</translation>
    </message>
    <message>
        <source>监视已停止</source>
        <translation>Monitoring stopped</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>采样时段</source>
        <translation>Sampling periods</translation>
    </message>
    <message>
        <source>采样</source>
        <translation>Sampled</translation>
    </message>
    <message>
        <source>未采样: %1</source>
        <translation>Not sampled: %1</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>至</source>
        <translation>To</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>共采样 %1</source>
        <translation>Sampled in all: %1</translation>
    </message>
</context>
<context>
    <name>frmBatch</name>
    <message>
        <source>下一个 (空格)</source>
        <translation>Next (Space)</translation>
    </message>
    <message>
        <source>批量配置</source>
        <translation>Batch configuration</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>选择配置文件, 放上一个模块后按空格</source>
        <translation>Choose a settings file, put one module on the line and press Space</translation>
    </message>
    <message>
        <source>选择...</source>
        <translation>Choose...</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>配置文件:</source>
        <translation>Settings file:</translation>
    </message>
    <message>
        <source>下一个地址:</source>
        <translation>Next address:</translation>
    </message>
    <message>
        <source>串口已关闭, 该模块未配置完</source>
        <translation>Port closed; this module is not fully configured</translation>
    </message>
    <message>
        <source>选择配置文件</source>
        <translation>Choose a settings file</translation>
    </message>
    <message>
        <source>请先选择配置文件</source>
        <translation>Choose a settings file first</translation>
    </message>
    <message>
        <source>正在配置地址 %1...</source>
        <translation>Configuring address %1...</translation>
    </message>
    <message>
        <source>无应答, 请放上一个模块</source>
        <translation>No answer; put one module on the line</translation>
    </message>
    <message>
        <source>不止一个模块应答或应答损坏, 请只放一个模块</source>
        <translation>More than one module answered or an answer was damaged; put only one module on the line</translation>
    </message>
    <message>
        <source>已配置, 请取下</source>
        <translation>Already configured, take it off</translation>
    </message>
    <message>
        <source>%1失败: %2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>%1 读回 %2, 不符</source>
        <translation>%1 reads back as %2: mismatch</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>地址 %1 合格, 放上下一个模块后按空格</source>
        <translation>Address %1 passed; put the next module on the line and press Space</translation>
    </message>
    <message>
        <source>保存批量配置结果</source>
        <translation>Save the batch results</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>frmCalibrate</name>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>参考温度(℃)</source>
        <translation>Reference (℃)</translation>
    </message>
    <message>
        <source>采样数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>允许误差(±℃)</source>
        <translation>Tolerance (±℃)</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>已采样</source>
        <translation>Sampled</translation>
    </message>
    <message>
        <source>平均(℃)</source>
        <translation>Mean (℃)</translation>
    </message>
    <message>
        <source>标准差(℃)</source>
        <translation>SD (℃)</translation>
    </message>
    <message>
        <source>最小(℃)</source>
        <translation>Min (℃)</translation>
    </message>
    <message>
        <source>最大(℃)</source>
        <translation>Max (℃)</translation>
    </message>
    <message>
        <source>稳定性</source>
        <translation>Stability</translation>
    </message>
    <message>
        <source>建议偏移(℃)</source>
        <translation>Proposed offset (℃)</translation>
    </message>
    <message>
        <source>校准后</source>
        <translation>After</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>参考温度不是数字!</source>
        <translation>The reference is not a number!</translation>
    </message>
    <message>
        <source>参考温度超出范围 (%1 至 %2 ℃)!</source>
        <translation>The reference is out of range (%1 to %2 ℃)!</translation>
    </message>
    <message>
        <source>实时曲线未在采样, 请先继续监视.</source>
        <translation>The monitor is not sampling: press Continue first.</translation>
    </message>
    <message>
        <source>读取偏移值失败: %1</source>
        <translation>Reading the offset failed: %1</translation>
    </message>
    <message>
        <source>采样失败: %1</source>
        <translation>A sample failed: %1</translation>
    </message>
    <message>
        <source>CH%1 传感器故障 (探头开路或损坏)</source>
        <translation>CH%1 sensor fault (probe open or broken)</translation>
    </message>
    <message>
        <source>误差 %1 ℃, %2</source>
        <translation>Error %1 ℃, %2</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>读数不稳定, 请等待探头稳定后重新开始</source>
        <translation>The readings are not stable: let the probe settle, then start again</translation>
    </message>
    <message>
        <source>建议偏移 %1 ℃ 超出偏移值范围 (%2 至 %3 ℃)!</source>
        <translation>The proposed offset %1 ℃ is outside the offset&apos;s range (%2 to %3 ℃)!</translation>
    </message>
    <message>
        <source>点击&quot;写入&quot;将偏移值写入模块</source>
        <translation>Click &quot;Write&quot; to write the offset to the module</translation>
    </message>
    <message>
        <source>写入偏移值失败: %1</source>
        <translation>Writing the offset failed: %1</translation>
    </message>
    <message>
        <source>, 校准已停止</source>
        <translation>, calibration stopped</translation>
    </message>
    <message>
        <source>稳定</source>
        <translation>Stable</translation>
    </message>
    <message>
        <source>不稳定, 请等待</source>
        <translation>Not stable, please wait</translation>
    </message>
    <message>
        <source>正在读取偏移值...</source>
        <translation>Reading the offset...</translation>
    </message>
    <message>
        <source>正在采样...</source>
        <translation>Sampling...</translation>
    </message>
    <message>
        <source>正在写入偏移值...</source>
        <translation>Writing the offset...</translation>
    </message>
    <message>
        <source>已写入, 正在校验...</source>
        <translation>Written, checking...</translation>
    </message>
    <message>
        <source>读回偏移值 %1 ℃, 与写入的 %2 ℃ 不符</source>
        <translation>The offset reads back as %1 ℃, not the %2 ℃ written</translation>
    </message>
    <message>
        <source>校准前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>偏移值(℃)</source>
        <translation>Offset (℃)</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>校准完成: %1</source>
        <translation>Calibration done: %1</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>KT84-V 调试软件</source>
        <translation>KT84-V Setup Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 is not supported</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Shut</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Addr</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址</source>
        <translation>Station address of the module to set up</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>进入设置</source>
        <translation>Setup</translation>
    </message>
    <message>
        <source>实时温度(℃)</source>
        <translation>Temperature(℃)</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>(-12.8-12.7)</source>
        <translation>(-12.8 to 12.7)</translation>
    </message>
    <message>
        <source>偏移值设置</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Range -12.8 to 12.7</translation>
    </message>
    <message>
        <source>设置所有</source>
        <translation>Set all</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>传感器类型设置</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Get CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Get CH2</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC cannot send 1.5 stop bits: test with 2.0</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>可设置为物理量或AD值显示</source>
        <translation>Shows values in units or as AD counts</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Random hardware number</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>CLR</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率<byte value="xd"/>
自动查找功能只能接一个设备<byte value="xd"/>
</source>
        <translation>This tool does not support 43000 baud<byte value="xd"/>
The search works with one device on the line only<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>串口已断开!</source>
        <translation>The serial port was disconnected!</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The serial port is not open!</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>First select<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>发送: <byte value="xd"/>
</source>
        <translation>Sent: <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>发送失败: <byte value="xd"/>
</source>
        <translation>Send failed: <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>接收: <byte value="xd"/>
</source>
        <translation>Received: <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>异常应答: %1 %2</source>
        <translation>Exception: %1 %2</translation>
    </message>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Checking: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Checked: COM-%1, baud rate = %2, %3</translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>收到: <byte value="xd"/>
    %1</source>
        <translation>Found: <byte value="xd"/>
    %1</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Search finished!</translation>
    </message>
    <message>
        <source>地址无效, 请输入数字!</source>
        <translation>Invalid address, enter a number!</translation>
    </message>
    <message>
        <source>地址超出范围, 请输入 0-255!</source>
        <translation>Address out of range, enter 0-255!</translation>
    </message>
    <message>
        <source>CH1偏移值无效!</source>
        <translation>Invalid CH1 offset!</translation>
    </message>
    <message>
        <source>CH2偏移值无效!</source>
        <translation>Invalid CH2 offset!</translation>
    </message>
    <message>
        <source>站地址无效, 请输入数字!</source>
        <translation>Invalid station address, enter a number!</translation>
    </message>
    <message>
        <source>站地址超出范围, 请输入 1-247!</source>
        <translation>Station address out of range, enter 1-247!</translation>
    </message>
    <message>
        <source>KT84-V 调试软件 %1 %2</source>
        <translation>KT84-V Setup Tool %1 %2</translation>
    </message>
    <message>
        <source>右键或按 %1 打开实时曲线</source>
        <translation>Right-click or press %1 for the live chart</translation>
    </message>
    <message>
        <source>实时曲线</source>
        <translation>Live chart</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>保存通讯记录</source>
        <translation>Save the traffic log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>设置文件 %1 无法完整读取, 本次不保存设置!</source>
        <translation>The settings file %1 cannot be read whole: the settings are not saved this time!</translation>
    </message>
    <message>
        <source>请先选择串口</source>
        <translation>Select a serial port first</translation>
    </message>
    <message>
        <source>无应答: %1</source>
        <translation>No answer: %1</translation>
    </message>
    <message>
        <source>设置成功</source>
        <translation>Setting confirmed</translation>
    </message>
    <message>
        <source>模块波特率现为 %1, 本软件不支持此波特率</source>
        <translation>The module&apos;s baud rate is now %1, which this tool does not support</translation>
    </message>
    <message>
        <source>模块波特率现为 %1, 请以此波特率重新打开串口</source>
        <translation>The module&apos;s baud rate is now %1: open the port again at this rate</translation>
    </message>
    <message>
        <source>模块停止位现为 %1, 请以此停止位重新打开串口</source>
        <translation>The module&apos;s stop bits are now %1: open the port again with these stop bits</translation>
    </message>
    <message>
        <source>模块校验现为 %1, 请以此校验重新打开串口</source>
        <translation>The module&apos;s parity is now %1: open the port again with this parity</translation>
    </message>
    <message>
        <source>模块站地址现为 %1, 请把地址改为 %1</source>
        <translation>The module&apos;s station address is now %1: put %1 in Addr</translation>
    </message>
    <message>
        <source>已丢弃 (迟到或无关): <byte value="xd"/>
</source>
        <translation>Dropped (late or unasked): <byte value="xd"/>
</translation>
    </message>
    <message>
        <source>应答无效: %1</source>
        <translation>Invalid answer: %1</translation>
    </message>
    <message>
        <source> … (共 %1 字节)</source>
        <translation> … (%1 bytes in all)</translation>
    </message>
    <message>
        <source>使模块进入设置模式</source>
        <translation>Enter setup mode</translation>
    </message>
    <message>
        <source>占用程序: %1 (进程号 %2)</source>
        <translation>Held by: %1 (PID %2)</translation>
    </message>
    <message>
        <source>串口已打开: %1, %2, %3, %4</source>
        <translation>Port opened: %1, %2, %3, %4</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Port disconnected</translation>
    </message>
    <message>
        <source>检测完成! 站地址 = %1</source>
        <translation>Search finished! Station address = %1</translation>
    </message>
    <message>
        <source>范围 %1~%2, 例如 %3</source>
        <translation>Range %1 to %2, e.g. %3</translation>
    </message>
    <message>
        <source>COM-%1 为透传设备服务器, 波特率在服务器中设定: 只以 %2 检测一次</source>
        <translation>COM-%1 is a raw device server, its rate is set in the server: one attempt only, at %2</translation>
    </message>
    <message>
        <source>校准...</source>
        <translation>Calibrate...</translation>
    </message>
    <message>
        <source>正在连接 …</source>
        <translation>Connecting …</translation>
    </message>
    <message>
        <source>保存配置...</source>
        <translation>Save settings...</translation>
    </message>
    <message>
        <source>载入配置...</source>
        <translation>Load settings...</translation>
    </message>
    <message>
        <source>载入配置 (含通讯设置)...</source>
        <translation>Load settings (with line settings)...</translation>
    </message>
    <message>
        <source>批量配置...</source>
        <translation>Batch configuration...</translation>
    </message>
</context>
<context>
    <name>frmMonitor</name>
    <message>
        <source>实时曲线</source>
        <translation>Live chart</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>显示通讯</source>
        <translation>Show traffic</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>记录...</source>
        <translation>Record...</translation>
    </message>
    <message>
        <source>保存图片...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>CH1</source>
        <translation>CH1</translation>
    </message>
    <message>
        <source>CH2</source>
        <translation>CH2</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>样本数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>线路跟不上此间隔, 按最快速度采样</source>
        <translation>The line cannot keep this interval: sampling as fast as it can</translation>
    </message>
    <message>
        <source>串口已断开, 监视已停止!</source>
        <translation>The serial port is gone, monitoring stopped!</translation>
    </message>
    <message>
        <source>串口已关闭, 监视已停止</source>
        <translation>The serial port was closed, monitoring stopped</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>未应答 %1    校验错误 %2    异常应答 %3    应答错误 %4</source>
        <translation>No answer %1    CRC error %2    Exception %3    Bad answer %4</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Record to a file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>写入 %1 失败: %2. 已停止记录, 已写入的行保留.</source>
        <translation>Writing %1 failed: %2. Recording stopped; the rows written are kept.</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>无法写入 %1!</source>
        <translation>Cannot write %1!</translation>
    </message>
    <message>
        <source>没有程序读取该命名管道</source>
        <translation>No program reads this FIFO</translation>
    </message>
    <message>
        <source>不是文件、字符设备或命名管道</source>
        <translation>Not a file, a character device or a FIFO</translation>
    </message>
    <message>
        <source>实时曲线 - %1</source>
        <translation>Live chart - %1</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>记录 %1: %2 行</source>
        <translation>Recording %1: %2 rows</translation>
    </message>
    <message>
        <source>KT84-V ID %1</source>
        <translation>KT84-V ID %1</translation>
    </message>
    <message>
        <source>%1 至 %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1, 站地址 %2</source>
        <translation>%1, station %2</translation>
    </message>
    <message>
        <source>校准...</source>
        <translation>Calibrate...</translation>
    </message>
    <message>
        <source>监视已停止</source>
        <translation>Monitoring stopped</translation>
    </message>
    <message>
        <source>报告...</source>
        <translation>Report...</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Port disconnected</translation>
    </message>
    <message>
        <source>串口未打开, 无法读取模块, 报告未保存!</source>
        <translation>The port is not open, the module cannot be read: report not saved!</translation>
    </message>
    <message>
        <source>保存报告</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>正在读取模块...</source>
        <translation>Reading the module...</translation>
    </message>
    <message>
        <source>读取模块失败: %1</source>
        <translation>Reading the module failed: %1</translation>
    </message>
    <message>
        <source>写入 %1 失败: %2</source>
        <translation>Writing %1 failed: %2</translation>
    </message>
    <message>
        <source>报告已保存: %1</source>
        <translation>Report saved: %1</translation>
    </message>
    <message>
        <source>报告未保存</source>
        <translation>Report not saved</translation>
    </message>
    <message>
        <source>%1, 报告未保存!</source>
        <translation>%1, report not saved!</translation>
    </message>
</context>
<context>
    <name>frmReport</name>
    <message>
        <source>测试报告</source>
        <translation>Test report</translation>
    </message>
    <message>
        <source>检测人</source>
        <translation>Tested by</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>报告包括模块设置 (现在读取)、曲线、统计、通讯失败和本次的校准.</source>
        <translation>The report holds the module&apos;s settings (read now), the chart, the statistics, the missed answers and this session&apos;s calibrations.</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>KT84-V温度变送模块调试软件 Corvena</source>
        <translation>KT84-V Temperature Transmitter Setup Tool Corvena</translation>
    </message>
</context>
</TS>
