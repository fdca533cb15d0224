// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

/**
 * The project object the bridge reads and writes through these methods:
 * the identity of one provider project (user, project name, local folder,
 * auxiliary path).
 */
public final class Project {
    private String user;
    private String projectName;
    private String localPath;
    private String auxProjPath;

    Project(String user, String projectName, String localPath, String auxProjPath) {
        this.user = user;
        this.projectName = projectName;
        this.localPath = localPath;
        this.auxProjPath = auxProjPath;
    }

    public String getUser() { return user; }
    public String getProjectName() { return projectName; }
    public String getLocalPath() { return localPath; }
    public String reGetLocalPath() { return localPath; }
    public String getAuxProjPath() { return auxProjPath; }
    public void setUser(String value) { user = value; }
    public void setProjectName(String value) { projectName = value; }
    public void setLocalPath(String value) { localPath = value; }
    public void setAuxProjPath(String value) { auxProjPath = value; }
}
