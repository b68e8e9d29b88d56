#pragma once
// LocaleData: the fixed table of the update screen's and the updater's texts (48 entries). Every
// field is set at construction and never changes; a placeholder "{n}" is filled by FormatText.
// A plain value: copy it freely; safe to read from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace QM::ABTools {

struct LocaleData {
    // Shown by the update screen.
    std::string CONNECTING_SERVER_TIPS = "正在连接更新服务器";
    std::string PREPARE_RESOURCE_TIPS = "准备资源包......（过程不消耗流量）";
    std::string VERSION_INFO = "引擎版本号:{0}，资源版本号:{1}";
    std::string DOWNLOAD_NOTIFY_TITLE = "更新进行中";
    std::string DOWNLOAD_NOTIFY_NOT_WIFI_NOTICE =
        "系统检测到您未使用wifi网络，本次需要下载大约{0}M数据，是否继续";
    std::string DOWNLOAD_NOTIFY_WIFI_NOTICE = "即将下载资源:{0}M，点击确定继续";
    std::string DOWNLOAD_NOTIFY_CONTINUE_NOTICE = "即将下载资源，点击确定继续";
    std::string DOWNLOAD_NOTIFY_CONFIRM = "确定";
    std::string DOWNLOAD_NOTIFY_RETRY = "重试";
    std::string DOWNLOAD_FAILED_NOTICE = "下载失败，请检查储存空间和网络状况！";
    std::string DOWNLOAD_RECONNECT_SERVER_TIPS = "正在尝试重新连接更新服务器，请稍候";
    std::string DOWNLOAD_SILENT_SIZE_TIPS = "准备资源包......（这个过程不消耗流量）";
    std::string DOWNLOAD_STATUS_SPEED_KB_TIPS = "正在下载更新: {0}M/{1}M,  下载速度:{2}KB/s";
    std::string DOWNLOAD_STATUS_SPEED_MB_TIPS = "正在下载更新: {0}M/{1}M,  下载速度:{2}M/s";
    std::string DOWNLOAD_STATUS_COMMON_TIPS = "{0}, 进度: {1}%";
    std::string DOWNLOAD_FINISH_TIPS = "更新完成";

    // Failure texts.
    std::string STATUS_UPDATE_FAILED_PREFIX = "更新失败，错误:{0}";
    std::string STATUS_FAILED_INIT = "资源初始化失败";
    std::string STATUS_FAILED_PARAM = "参数出错";
    std::string STATUS_FAILED_TIMEOUT = "网络连接超时";
    std::string STATUS_FAILED_PREPROCESS = "预处理失败";
    std::string STATUS_FAILED_LOAD_MAIN_CFG = "加载配置失败";
    std::string STATUS_FAILED_LOAD_RESOURCE_MANIFEST = "加载资源配置失败";
    std::string STATUS_FAILED_LOAD_RESOURCE_PACKAGES = "加载扩展资源配置失败";
    std::string STATUS_FAILED_LOAD_NEW_MAIN_CFG = "加载新配置失败";
    std::string STATUS_FAILED_LOAD_NEW_RESOURCE_MANIFEST = "加载新资源配置失败";
    std::string STATUS_FAILED_LOAD_SUB_CFG = "加载子资源配置失败";
    std::string STATUS_FAILED_LOAD_NEW_SUB_CFG = "加载新子资源配置失败";
    std::string STATUS_FAILED_LOAD_DOWNLOAD_CFG = "加载配置失败";
    std::string STATUS_FAILED_NOT_FIND_AB = "资源找不到";
    std::string STATUS_FAILED_INVALID_URL = "更新服务器解析失败";
    std::string STATUS_FAILED_SERVER_NO_RESPONSE = "服务器无返回";
    std::string STATUS_FAILED_DOWNLOAD_FAILED = "下载失败";
    std::string STATUS_FAILED_DOWNLOAD_CFG = "下载配置失败";
    std::string STATUS_FAILED_DOWNLOAD_AB = "下载资源失败";
    std::string STATUS_FAILED_PACKAGE_NAME = "文件名不合法";

    // The updater's state texts (Updater::GetStateString).
    std::string STATUS_UPDATE_INIT = "更新初始化中";
    std::string STATUS_UPDATE_VERIFY_URL = "正在连接更新服务器";
    std::string STATUS_UPDATE_DOWNLAD_MAIN_CFG = "正在获取更新信息";
    std::string STATUS_UPDATE_DOWNLOAD_AB = "正在比较更新信息";
    std::string STATUS_UPDATE_WATI_CONFIRM = "资源等待确认中";
    std::string STATUS_UPDATE_UPDATE_AB = "资源更新中";
    std::string STATUS_UPDATE_COPY_CACHE_FILE = "资源确认中";
    std::string STATUS_UPDATE_DISPOSE = "正在进入游戏";
    std::string STATUS_UPDATE_COMPLETE = "更新完成";
    std::string STATUS_UPDATE_FAILED = "更新失败";
    std::string STATUS_UPDATE_CANCEL = "更新取消";
    std::string STATUS_UPDATE_ABORT = "更新退出";

    // The text of a failed run's error code (the codes of emErrorCode); empty for a code this
    // table has no text for (the caller then shows the code's name or number).
    const std::string& ErrorCodeText(int code) const;
};

// Fills the placeholders "{0}", "{1}", ... of a text with args in order; a placeholder without an
// argument stays as it is.
std::string FormatText(std::string_view text, const std::vector<std::string>& args);

}  // namespace QM::ABTools
