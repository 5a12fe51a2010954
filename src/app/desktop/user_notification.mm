#include "app/desktop/user_notification.h"

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

// Without it the centre shows nothing while the program is the active one,
// which it still is right after its last window has closed.
@interface VCNotificationPresenter : NSObject <UNUserNotificationCenterDelegate>
@end

@implementation VCNotificationPresenter
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
    completionHandler(UNNotificationPresentationOptionBanner |
                      UNNotificationPresentationOptionList);
}
@end

namespace {

dispatch_group_t posting() {
    static dispatch_group_t group = dispatch_group_create();
    return group;
}

}  // namespace

void post_user_notification(const QString& title, const QString& body) {
    // The centre exists only for a program inside its application bundle.
    if (NSBundle.mainBundle.bundleIdentifier == nil) {
        return;
    }
    static VCNotificationPresenter* presenter = [[VCNotificationPresenter alloc] init];
    UNUserNotificationCenter* center = UNUserNotificationCenter.currentNotificationCenter;
    center.delegate = presenter;
    UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
    content.title = title.toNSString();
    content.body = body.toNSString();
    // One identifier for every notice: the latest replaces the one before,
    // which is stale news by then.
    UNNotificationRequest* request =
        [UNNotificationRequest requestWithIdentifier:@"video-converter-batch"
                                             content:content
                                             trigger:nil];
    dispatch_group_t group = posting();
    dispatch_group_enter(group);
    [center requestAuthorizationWithOptions:UNAuthorizationOptionAlert
                          completionHandler:^(BOOL granted, NSError*) {
                            if (!granted) {
                                dispatch_group_leave(group);
                                return;
                            }
                            [center addNotificationRequest:request
                                     withCompletionHandler:^(NSError*) {
                                       dispatch_group_leave(group);
                                     }];
                          }];
}

void wait_for_user_notifications(int ceiling_ms) {
    dispatch_group_wait(posting(), dispatch_time(DISPATCH_TIME_NOW,
                                                 static_cast<int64_t>(ceiling_ms) * NSEC_PER_MSEC));
}
